// Reads a stored workspace text into a checked state. Records are checked by their own
// schemas; settings are laid over the defaults so older workspaces gain new keys.
import { TavroDocumentSchema, type TavroDocument } from "../documents";
import { withoutStoredModelList } from "../documents/polish/modelSources";
import { localized, type LocalizedText } from "../i18n/language";
import { DEFAULT_SETTINGS, isRetentionDays, type Settings } from "../settings/settings";
import { ContextItemSchema } from "../context/contextItem";
import {
  type ChangedRange,
  decodePatched,
  decodePatches,
  decodeWorkspace,
  RESULT_HISTORY_LIMIT,
  type TextPatch,
} from "./codec";
import { PERSISTENCE_TEXTS } from "./messages";
import { isResultCopy } from "./resultCopies";
import type { ChatMessage, HeldQuestion, StoredSource, StoredWorkspace } from "./types";

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
const TOKEN_LIMIT = 8_192;

class StoredWorkspaceError extends Error {
  override name = "StoredWorkspaceError";
}

function fail(text: LocalizedText): never {
  throw new StoredWorkspaceError(localized(text));
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  if (!isRecord(value)) return false;
  const prototype = Object.getPrototypeOf(value) as unknown;
  return prototype === Object.prototype || prototype === null;
}

function isToken(value: unknown): value is string {
  return typeof value === "string" && value.length >= 1 && value.length <= TOKEN_LIMIT;
}

function isDateTime(value: unknown): boolean {
  return typeof value === "string" && !Number.isNaN(Date.parse(value));
}

function isHeldQuestion(value: unknown): value is HeldQuestion {
  return (
    isRecord(value) &&
    typeof value.text === "string" &&
    isDateTime(value.sentAt) &&
    Array.isArray(value.waitsFor) &&
    value.waitsFor.every((name) => typeof name === "string")
  );
}

function checkDocument(value: unknown): TavroDocument {
  return withModelListTaken(TavroDocumentSchema.parse(value));
}

/**
 * A result stored before answers lost their model-written sources list on arrival may still
 * hold that list. Its lines may since be the student's as much as the model's: at most the
 * sources heading and the list right under it go, and only when each entry is plainly one of
 * the result's sources; anything in doubt stays. The result is marked so nothing is ever taken
 * again.
 */
function withModelListTaken(document: TavroDocument): TavroDocument {
  if (document.modelListTaken === true || document.sourceRefs.length === 0) return document;
  const blocks = withoutStoredModelList(document);
  return { ...document, ...(blocks.length === 0 ? {} : { blocks }), modelListTaken: true };
}

function readSettings(stored: unknown, hasContent: boolean): Settings {
  const overlay = isRecord(stored) ? stored : {};
  const settings = { ...DEFAULT_SETTINGS, ...overlay } as Settings;
  if (!isRetentionDays(settings.localRetentionDays)) settings.localRetentionDays = 0;
  if (!Array.isArray(settings.memories)) settings.memories = [];
  if (isRecord(stored) && !("onboarded" in stored) && hasContent) settings.onboarded = true;
  return settings;
}

function readSource(value: unknown, now: string): StoredSource {
  const record = isRecord(value) ? value : {};
  const context = ContextItemSchema.parse(record.context);
  if ("originToken" in record && record.originToken !== undefined && !isToken(record.originToken))
    fail(PERSISTENCE_TEXTS.originToken);
  const source = { ...record, context } as StoredSource;
  if (!isDateTime(source.storedAt)) source.storedAt = now;
  if (!Array.isArray(source.warnings)) source.warnings = [];
  return source;
}

/** Fails with the student-facing reason when the text is not a workspace this page can use. */
export function parseStoredWorkspace(text: string, now = new Date()): StoredWorkspace {
  let decoded: unknown;
  try {
    decoded = decodeWorkspace(text);
  } catch {
    fail(PERSISTENCE_TEXTS.incompatible);
  }
  return checkedWorkspace(decoded, now, new Set());
}

/**
 * `parseStoredWorkspace` of `after`, a stored text that is the text of this page's state
 * `before` changed within `range`: the sources, results and messages outside the range are this
 * page's own (already checked) entries, and only the rest is read and checked. Reads the whole
 * text when that cannot be done.
 */
export function parseStoredPatched(
  before: StoredWorkspace,
  after: string,
  range: ChangedRange,
  now = new Date(),
): StoredWorkspace {
  let patched: ReturnType<typeof decodePatched>;
  try {
    patched = decodePatched(before, after, range);
  } catch {
    patched = undefined;
  }
  if (patched === undefined) return parseStoredWorkspace(after, now);
  return checkedWorkspace(patched.value, now, patched.kept);
}

/**
 * The state `before` with the stored text's patches since applied, reading only what they
 * touch; undefined when they cannot be read so (the caller reads the whole text).
 */
export function parseStoredPatches(
  before: StoredWorkspace,
  patches: readonly TextPatch[],
  now = new Date(),
): StoredWorkspace | undefined {
  if (patches.length === 0) return before;
  let patched: ReturnType<typeof decodePatches>;
  try {
    patched = decodePatches(before, patches);
  } catch {
    return undefined;
  }
  return patched === undefined ? undefined : checkedWorkspace(patched.value, now, patched.kept);
}

function checkedWorkspace(decoded: unknown, now: Date, kept: Set<object>): StoredWorkspace {
  const isKept = (value: unknown) => typeof value === "object" && value !== null && kept.has(value);
  if (
    !isRecord(decoded) ||
    decoded.version !== 1 ||
    !Array.isArray(decoded.sources) ||
    !Array.isArray(decoded.documents) ||
    !Array.isArray(decoded.messages) ||
    ("draftPrompt" in decoded &&
      decoded.draftPrompt !== undefined &&
      typeof decoded.draftPrompt !== "string")
  ) {
    fail(PERSISTENCE_TEXTS.incompatible);
  }
  const nowText = now.toISOString();
  const read = (source: unknown) =>
    isKept(source) ? (source as StoredSource) : readSource(source, nowText);
  const stored = decoded.sources.map(read);
  // Results an earlier version stored among the sources move apart, out of the student's places.
  const sources = stored.filter((source) => !isResultCopy(source.context));
  const resultCopies = [
    ...(Array.isArray(decoded.resultCopies) ? (decoded.resultCopies as unknown[]) : []).map(read),
    ...stored.filter((source) => isResultCopy(source.context)),
  ];

  const origins = decoded.documentOrigins;
  if (origins !== undefined && (!isPlainObject(origins) || !Object.values(origins).every(isToken)))
    fail(PERSISTENCE_TEXTS.documentOrigins);
  const resultIds = decoded.resultIds;
  if (
    resultIds !== undefined &&
    (!Array.isArray(resultIds) ||
      resultIds.length > RESULT_HISTORY_LIMIT ||
      !resultIds.every((id) => typeof id === "string" && UUID.test(id)))
  )
    fail(PERSISTENCE_TEXTS.resultIds);
  const links = decoded.sourceDocuments;
  if (
    links !== undefined &&
    (!isPlainObject(links) ||
      !Object.entries(links).every(
        ([key, value]) => UUID.test(key) && typeof value === "string" && UUID.test(value),
      ))
  )
    fail(PERSISTENCE_TEXTS.sourceDocuments);

  const documents = decoded.documents.map((document) =>
    isKept(document) ? (document as TavroDocument) : checkDocument(document),
  );
  const pendingReview =
    decoded.pendingReview === undefined ? undefined : checkDocument(decoded.pendingReview);

  const messages = (decoded.messages as unknown[]).map((value) => {
    if (isKept(value)) return value as ChatMessage;
    const message = (isRecord(value) ? { ...value } : {}) as ChatMessage;
    if (!isDateTime(message.createdAt)) message.createdAt = nowText;
    return message;
  });

  const hasContent = sources.length + documents.length + messages.length > 0;
  const workspace = {
    ...decoded,
    version: 1,
    sources,
    documents,
    messages,
    settings: readSettings(decoded.settings, hasContent),
  } as StoredWorkspace;
  if (resultIds !== undefined) workspace.resultIds = [...(resultIds as string[])];
  if (resultCopies.length > 0) workspace.resultCopies = resultCopies;
  else delete workspace.resultCopies;
  if (
    workspace.activeSource !== undefined &&
    resultCopies.some((copy) => copy.context.id === workspace.activeSource)
  )
    delete workspace.activeSource;
  // Only names files an end left unread: one that is not a list of names per addition is
  // left out rather than keeping the workspace from loading.
  const reading = decoded.readingFiles;
  if (
    reading !== undefined &&
    !(
      isPlainObject(reading) &&
      Object.values(reading).every(
        (names) => Array.isArray(names) && names.every((name) => typeof name === "string"),
      )
    )
  )
    delete workspace.readingFiles;
  // Held questions are the student's text: each usable one is kept, a damaged one left out.
  const held = decoded.heldQuestions;
  if (held !== undefined) {
    const kept = isPlainObject(held)
      ? Object.fromEntries(Object.entries(held).filter(([, question]) => isHeldQuestion(question)))
      : {};
    if (Object.keys(kept).length > 0)
      workspace.heldQuestions = kept as Record<string, HeldQuestion>;
    else delete workspace.heldQuestions;
  }
  delete workspace.pendingReview;
  if (pendingReview !== undefined) {
    if (!documents.some((document) => document.id === pendingReview.id))
      documents.push(pendingReview);
    workspace.resultIds = [...(workspace.resultIds ?? []), pendingReview.id];
  }
  return workspace;
}
