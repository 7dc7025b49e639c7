// Where the workspace text lives: the sealed draft of the desktop program, or a browser
// database when the pages run as a plain preview. Both follow the same revision rule.
import { errorCodeTexts } from "../i18n/errorTexts";
import { localized } from "../i18n/language";
import {
  invokeNative,
  invokeNativeWithJson,
  isNative,
  sha256Hex,
  subscribeNative,
} from "../native";
import { jsonStringInside, utf8InSlices } from "../native/textSlices";
import { applyPatch, type ChangedRange, changedRange, patchByScan, type TextPatch } from "./codec";
import { PERSISTENCE_TEXTS } from "./messages";

export interface DraftStore {
  /** The stored text, or null when nothing is stored. */
  read(): Promise<string | null>;
  /**
   * The page's first look at the stored text, where the store can give it sooner than a read
   * asked now (see `readStoredWorkspaceEarly`); otherwise `read` is used.
   */
  firstRead?(): Promise<string | null>;
  /** Whether `firstRead` has its answer at hand already, so that it settles at once. */
  firstReadArrived?(): boolean;
  /**
   * Stores the text if the stored one still has the expected revision (null: none stored).
   * `base`, the text of that revision and, when known, the patch from it to `text`, lets a
   * store send only what changed.
   */
  write(text: string, expectedHash: string | null, base?: WriteBase): Promise<unknown>;
  /**
   * The stored text for a page that holds `savedText` at revision `since` (null when it does
   * not know that revision): only what changed since is read where the store can. Null when
   * nothing is stored.
   */
  readSince?(since: string | null, savedText: string): Promise<StoredChanges | null>;
  /**
   * Moves a stored workspace that cannot be used aside, under a name that says so: one that does
   * not open, or one that opens with the revision `unusableRevision` (a text the page could not
   * take). Resolves with where it is kept, or null when nothing is stored.
   */
  setAside?(unusableRevision: string | null): Promise<string | null>;
  /**
   * Makes `text` the stored workspace whatever is stored now (a copy another program put back),
   * which is kept aside first. Resolves with the new revision and where the other copy is kept
   * (null when none was stored). `atEnd`: chosen for the student as the program ends, so that
   * the next start says where the other copy is.
   */
  replace?(text: string, atEnd: boolean): Promise<ReplacedStore>;
  /** The last good stored text kept before the newest save, or null when none is kept. */
  readPrevious?(): Promise<string | null>;
}

export type ReplacedStore = { revision: string | null; keptAside: string | null };

export type WriteBase = { text: string; patch?: TextPatch };

/**
 * A stored text read by `readSince`, with its revision and, when only patches were read, where
 * it differs from the text the page held.
 */
export type StoredChanges = { text: string; revision: string; changed?: ChangedRange };

/** The native side refuses drafts over this many UTF-8 bytes. */
export const DRAFT_BYTE_LIMIT = 67_108_864;

/** UTF-8 length without building the bytes: drafts reach tens of megabytes. */
export function utf8Length(text: string): number {
  let bytes = text.length;
  for (let index = 0; index < text.length; index += 1) {
    const unit = text.charCodeAt(index);
    if (unit < 0x80) continue;
    if (unit < 0x800) bytes += 1;
    else if (unit >= 0xd800 && unit <= 0xdbff && index + 1 < text.length) {
      const next = text.charCodeAt(index + 1);
      if (next >= 0xdc00 && next <= 0xdfff) {
        bytes += 2;
        index += 1;
      } else bytes += 2;
    } else bytes += 2;
  }
  return bytes;
}

function draftTooLarge(text: string): boolean {
  // Three bytes per UTF-16 unit is the most a text can take; most drafts stop here.
  return text.length * 3 > DRAFT_BYTE_LIMIT && utf8Length(text) > DRAFT_BYTE_LIMIT;
}

const tooLargeDraft = () => ({
  code: "WORKSPACE_INVALID",
  message: errorCodeTexts.WORKSPACE_INVALID.de,
});

// Drafts longer than this are sent as the message's bytes, written in slices.
const SLICED_SAVE_UNITS = 262_144;

/**
 * Saves a large draft: the message's arguments ({"data", "expectedHash"}, the same text the
 * bridge would write) are escaped and encoded in slices between which the page keeps its turn;
 * written in one step, a draft of tens of megabytes holds it for several hundred milliseconds.
 */
async function saveLargeDraft(text: string, expectedHash: string | null): Promise<string> {
  const args = await utf8InSlices(text, {
    head: '{"data":"',
    write: jsonStringInside,
    tail: `","expectedHash":${JSON.stringify(expectedHash)}}`,
    limit: DRAFT_BYTE_LIMIT,
    tooLarge: tooLargeDraft,
  });
  return invokeNativeWithJson<string>("save_workspace", args.chunks);
}

async function readNative(): Promise<string | null> {
  const stored = await invokeNative<unknown>("load_workspace");
  return typeof stored === "string" ? stored : null;
}

// The read begun when the page started, while no save has been heard of since; a large stored
// workspace takes a while to come, and the page's code need not wait for it.
let early: Promise<string | null> | undefined;
let earlyArrived = false;
let stopWatchingSaves: (() => void) | undefined;

function forgetEarlyRead(): void {
  early = undefined;
  earlyArrived = false;
  stopWatchingSaves?.();
  stopWatchingSaves = undefined;
}

// The read the document's first script began (public/workspace-read.js), taken over once.
function takeBegunRead(): Promise<string | null> | undefined {
  const holder = globalThis as { __tavroWorkspaceRead?: unknown };
  const begun = holder.__tavroWorkspaceRead;
  delete holder.__tavroWorkspaceRead;
  if (!(begun instanceof Promise)) return undefined;
  return begun.then((stored: unknown) => (typeof stored === "string" ? stored : null));
}

/**
 * Begins reading the stored workspace before the page's own code has loaded, or takes over the
 * read the document began. The page's first reads (`firstRead`) share this answer, so a page
 * that starts several parts at once reads the workspace once; after a save by any window, or a
 * failed read, they read afresh.
 */
export function readStoredWorkspaceEarly(): void {
  if (!isNative || early !== undefined) return;
  stopWatchingSaves = subscribeNative("tavro:workspace-updated", forgetEarlyRead);
  const reading = takeBegunRead() ?? readNative();
  early = reading;
  reading.then(
    () => {
      if (early === reading) earlyArrived = true;
    },
    () => {
      if (early === reading) forgetEarlyRead();
    },
  );
}

function isPatch(value: unknown): value is TextPatch {
  const patch = value as Partial<TextPatch> | null;
  return (
    typeof patch === "object" &&
    patch !== null &&
    Number.isSafeInteger(patch.at) &&
    Number.isSafeInteger(patch.remove) &&
    typeof patch.insert === "string"
  );
}

/** The patches applied to the page's text, or undefined when one does not fit it. */
function patchedText(text: string, patches: readonly TextPatch[]): string | undefined {
  let patched = text;
  for (const patch of patches) {
    if (patch.at < 0 || patch.remove < 0 || patch.at + patch.remove > patched.length)
      return undefined;
    patched = applyPatch(patched, patch);
  }
  return patched;
}

/** What the program holds since a revision: the patches, or the text. */
export type StoredSince = { revision: string; text?: string; patches?: TextPatch[] };

/** The stored text's patches since `since`, or the text itself; null when nothing is stored. */
export async function readStoredSince(since: string | null): Promise<StoredSince | null> {
  const reply = await invokeNative<unknown>("load_workspace", { since: since ?? "" });
  if (reply === null) return null;
  const { revision, text, patches } = (reply ?? {}) as {
    revision?: unknown;
    text?: unknown;
    patches?: unknown;
  };
  if (typeof revision !== "string") throw new Error(localized(PERSISTENCE_TEXTS.incompatible));
  if (typeof text === "string") return { revision, text };
  if (Array.isArray(patches) && patches.every(isPatch)) return { revision, patches };
  throw new Error(localized(PERSISTENCE_TEXTS.incompatible));
}

async function readChanges(since: string | null, savedText: string): Promise<StoredChanges | null> {
  const reply = await readStoredSince(since);
  if (reply === null) return null;
  const { revision, text, patches } = reply;
  if (text !== undefined) return { text, revision };
  if (since !== null && patches !== undefined) {
    const patched = patchedText(savedText, patches);
    const changed = changedRange(patches);
    if (changed === undefined) return { text: savedText, revision };
    if (patched !== undefined) return { text: patched, revision, changed };
  }
  if (since === null) throw new Error(localized(PERSISTENCE_TEXTS.incompatible));
  // Patches that do not fit the page's text: read it whole.
  return readChanges(null, savedText);
}

const hasCode = (failure: unknown, code: string) =>
  typeof failure === "object" && failure !== null && (failure as { code?: unknown }).code === code;

// Whether a whole save may pass where the patch did not: whether the whole text is a valid draft
// is for a whole save to say, and a stored file removed before the program knew what it held
// can be written again only whole.
const wholeMayPass = (failure: unknown) =>
  hasCode(failure, "WORKSPACE_INVALID") || hasCode(failure, "WORKSPACE_CHANGED_OUTSIDE");

export const nativeDraftStore: Required<DraftStore> = {
  read: readNative,
  async setAside(unusableRevision) {
    forgetEarlyRead();
    const kept = await invokeNative<unknown>("set_aside_workspace", {
      expectedHash: unusableRevision,
    });
    return typeof kept === "string" ? kept : null;
  },
  async replace(text, atEnd) {
    forgetEarlyRead();
    const reply = (await invokeNative<unknown>("replace_workspace", { data: text, atEnd })) as {
      revision?: unknown;
      keptAside?: unknown;
    } | null;
    return {
      revision: typeof reply?.revision === "string" ? reply.revision : null,
      keptAside: typeof reply?.keptAside === "string" ? reply.keptAside : null,
    };
  },
  async readPrevious() {
    const text = await invokeNative<unknown>("read_previous_workspace");
    return typeof text === "string" ? text : null;
  },
  firstRead() {
    const reading = early;
    if (reading === undefined) return readNative();
    // A failure is not shared: the caller asks again as it would have without the early read.
    return reading.catch(() => readNative());
  },
  firstReadArrived: () => early !== undefined && earlyArrived,
  async write(text, expectedHash, base) {
    forgetEarlyRead();
    // What changed since the saved text (an answer that grows, a result that is edited): tens
    // of megabytes stored need not travel for a few words. A text the page did not write (the
    // one it loaded) is compared whole, once.
    const patch =
      expectedHash === null || base === undefined
        ? undefined
        : (base.patch ??
          (text.length > SLICED_SAVE_UNITS ? await patchByScan(base.text, text) : undefined));
    if (patch !== undefined && patch.insert.length <= SLICED_SAVE_UNITS) {
      try {
        return await invokeNative<string>("save_workspace", { patch, expectedHash });
      } catch (failure) {
        if (!wholeMayPass(failure)) throw failure;
      }
    }
    // Refused here with the draft store's own code and text instead of sending 64 MB first.
    if (text.length > SLICED_SAVE_UNITS) return saveLargeDraft(text, expectedHash);
    if (draftTooLarge(text)) throw tooLargeDraft();
    return invokeNative<string>("save_workspace", { data: text, expectedHash });
  },
  readSince: readChanges,
};

const DATABASE = "tavro-local-preview";
const STORE = "workspace";
const KEY = "current";
export const PREVIEW_CONFLICT =
  "WORKSPACE_CONFLICT: Ein anderes Fenster hat einen anderen Arbeitsbereich gespeichert.";

function request<T>(operation: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    operation.onsuccess = () => resolve(operation.result);
    operation.onerror = () => reject(operation.error);
  });
}

function openDatabase(factory: IDBFactory): Promise<IDBDatabase> {
  const opening = factory.open(DATABASE, 1);
  opening.onupgradeneeded = () => {
    if (!opening.result.objectStoreNames.contains(STORE)) opening.result.createObjectStore(STORE);
  };
  return request(opening);
}

async function readCurrent(database: IDBDatabase): Promise<string | null> {
  const value = await request(database.transaction(STORE, "readonly").objectStore(STORE).get(KEY));
  return typeof value === "string" ? value : null;
}

/** The browser preview's store: the same revision rule as the draft store, in IndexedDB. */
export function previewDraftStore(factory: IDBFactory = globalThis.indexedDB): DraftStore {
  let database: Promise<IDBDatabase> | undefined;
  const open = () => (database ??= openDatabase(factory));
  return {
    async read() {
      return readCurrent(await open());
    },
    async write(text, expectedHash) {
      const db = await open();
      const before = await readCurrent(db);
      if (before === text) return undefined;
      const beforeHash = before === null ? null : await sha256Hex(before);
      if (beforeHash !== expectedHash) throw new Error(PREVIEW_CONFLICT);
      // Checked again inside one read-write transaction: another tab may have written since.
      await new Promise<void>((resolve, reject) => {
        const transaction = db.transaction(STORE, "readwrite");
        const store = transaction.objectStore(STORE);
        let conflict = false;
        const reading = store.get(KEY);
        reading.onsuccess = () => {
          const now = typeof reading.result === "string" ? reading.result : null;
          if (now !== before && now !== text) {
            conflict = true;
            transaction.abort();
            return;
          }
          store.put(text, KEY);
        };
        transaction.oncomplete = () => resolve();
        transaction.onabort = () =>
          reject(conflict ? new Error(PREVIEW_CONFLICT) : transaction.error);
        transaction.onerror = () => undefined;
      });
      return undefined;
    },
  };
}

export function defaultDraftStore(): DraftStore {
  return isNative ? nativeDraftStore : previewDraftStore();
}

/** The label of a page's own window, as `tavro:workspace-updated` names the saver. */
export function ownWindowLabel(role: string): "bar" | "workspace" {
  return role === "bar" ? "bar" : "workspace";
}
