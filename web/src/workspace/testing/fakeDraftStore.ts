// The native draft store's rules in memory, shared by several page sessions as the two
// windows share one file: identical text writes nothing, a stale revision is a conflict, and
// every write is announced to all windows with the saver's label.
import { createHash } from "node:crypto";
import { channelSignal, type SaveSignal } from "../saveSignal";
import { applyPatch, changedRange, patchByScan, type TextPatch } from "../codec";
import type { DraftStore } from "../store";

export function revisionOf(text: string): string {
  return createHash("sha256").update(text, "utf8").digest("hex");
}

type Listener = (payload: { windowLabel: string }) => void;

const BUSY = {
  code: "NATIVE_BUSY",
  message: "Dieses Fenster wartet noch auf zu viele Antworten.",
};

export class FakeDraftFile {
  text: string | null = null;
  writes = 0;
  /** Reads and writes asked for, whether or not they worked. */
  readsTried = 0;
  writesTried = 0;
  /** Reads asked for by each window. */
  readsBy = { bar: 0, workspace: 0 };
  /** While set, windows save and read patches as the native store lets them. */
  patches = false;
  /** Saves that came as patches, and the longest text one of them inserted. */
  patchesWritten = 0;
  longestInsert = 0;
  /** Reads that were given patches instead of the text. */
  patchReads = 0;
  /** Whether the last replacement was made as the program ended. */
  replacedAtEnd: boolean | undefined;
  // The patches saved since the last whole save, with the revision each was applied to.
  private steps: { from: string; patch: TextPatch }[] = [];
  // The stored text is not what a window wrote: another program put it there.
  private changedOutside = false;
  /** What was set aside, in order: the text, or the failure a damaged file gave. */
  keptAside: unknown[] = [];
  /** The text before the newest write, kept as the last good one. */
  previous: string | null = null;
  /** Writes that put a removed file back. */
  rewrites = 0;
  // The file was removed by another program since a window last wrote or read it.
  private removed = false;
  /** While set, every read or write fails with this. */
  readFailure: unknown = undefined;
  writeFailure: unknown = undefined;
  private readonly listeners = new Set<Listener>();
  // The channel both windows' pages share, delivered at once.
  private readonly channel = new Set<(data: unknown) => void>();

  /** While set, every read and write is refused as the command slots of a busy window are. */
  get busy(): boolean {
    return this.readFailure === BUSY && this.writeFailure === BUSY;
  }

  set busy(busy: boolean) {
    this.readFailure = busy ? BUSY : undefined;
    this.writeFailure = busy ? BUSY : undefined;
  }

  /** Another program puts `text` in the file (null: removes it); no window hears of it. */
  replaceOutside(text: string | null): void {
    this.removed = text === null && this.text !== null;
    this.text = text;
    this.steps = [];
    this.changedOutside = text !== null;
  }

  onUpdated(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  storeFor(windowLabel: "bar" | "workspace"): DraftStore {
    return {
      read: async () => {
        this.readsTried += 1;
        this.readsBy[windowLabel] += 1;
        if (this.readFailure !== undefined) throw this.readFailure;
        return this.text;
      },
      write: async (data, expectedHash, base) => {
        this.writesTried += 1;
        if (this.writeFailure !== undefined) throw this.writeFailure;
        if (this.text === data) return revisionOf(data);
        const expected = this.text === null ? null : revisionOf(this.text);
        // As the native store: with no file there, nothing is overwritten and it is written afresh.
        const afresh = this.text === null && expectedHash !== null;
        if (expectedHash !== expected && !afresh) {
          throw this.changedOutside
            ? {
                code: "WORKSPACE_CHANGED_OUTSIDE",
                message:
                  "Die gespeicherte Datei des Arbeitsbereichs wurde außerhalb von Tavro geändert.",
              }
            : {
                code: "WORKSPACE_CONFLICT",
                message: "Der Entwurf wurde in einem anderen Tavro-Fenster geändert.",
              };
        }
        // As the native draft store: the patch the page knows, else the texts compared.
        const patch =
          this.patches && this.text !== null && expected !== null && base?.text === this.text
            ? (base.patch ?? (await patchByScan(base.text, data)))
            : undefined;
        if (patch !== undefined) {
          // What the native side does with it: applied to the text it holds.
          const patched = applyPatch(this.text!, patch);
          if (patched !== data) throw new Error("the patch does not give the saved text");
          this.steps.push({ from: expected!, patch });
          this.patchesWritten += 1;
          this.longestInsert = Math.max(this.longestInsert, patch.insert.length);
        } else {
          this.steps = [];
        }
        if (afresh && this.removed) this.rewrites += 1;
        if (this.text !== null) this.previous = this.text;
        this.text = data;
        this.changedOutside = false;
        this.removed = false;
        this.writes += 1;
        for (const listener of [...this.listeners]) listener({ windowLabel });
        return revisionOf(data);
      },
      setAside: async (unusableRevision) => {
        const code = (this.readFailure as { code?: string } | undefined)?.code;
        const damaged = code?.startsWith("STORE_") === true || code === "WORKSPACE_KEY_MISSING";
        if (damaged) this.keptAside.push(this.readFailure);
        else if (this.text === null) return null;
        else if (unusableRevision === revisionOf(this.text)) this.keptAside.push(this.text);
        else throw { code: "WORKSPACE_CHANGED_OUTSIDE", message: "außerhalb geändert" };
        this.readFailure = undefined;
        this.writeFailure = undefined;
        this.text = null;
        this.steps = [];
        for (const listener of [...this.listeners]) listener({ windowLabel });
        return `/daten/workspace-damaged-${this.keptAside.length}.enc`;
      },
      replace: async (data, atEnd) => {
        this.writesTried += 1;
        if (this.writeFailure !== undefined) throw this.writeFailure;
        const other = this.text;
        if (other !== null) this.keptAside.push(other);
        this.text = data;
        this.steps = [];
        this.changedOutside = false;
        this.writes += 1;
        this.replacedAtEnd = atEnd;
        for (const listener of [...this.listeners]) listener({ windowLabel });
        return {
          revision: revisionOf(data),
          keptAside:
            other === null ? null : `/daten/workspace-replaced-${this.keptAside.length}.enc`,
        };
      },
      readPrevious: async () => {
        if (this.readFailure !== undefined && this.previous === null) throw this.readFailure;
        return this.previous;
      },
      readSince: async (since, savedText) => {
        this.readsTried += 1;
        this.readsBy[windowLabel] += 1;
        if (this.readFailure !== undefined) throw this.readFailure;
        if (this.text === null) return null;
        const revision = revisionOf(this.text);
        const from = this.steps.findIndex((step) => step.from === since);
        if (!this.patches || (since !== revision && from < 0)) return { text: this.text, revision };
        if (since === revision) return { text: savedText, revision };
        const patches = this.steps.slice(from).map((step) => step.patch);
        this.patchReads += 1;
        const text = patches.reduce(applyPatch, savedText);
        if (text !== this.text) throw new Error("the patches do not give the stored text");
        return { text, revision, changed: changedRange(patches) };
      },
    };
  }

  /** The signal a window's page uses to tell the other whether it can save. */
  signalFor(windowLabel: "bar" | "workspace"): SaveSignal {
    const channel = this.channel;
    return channelSignal(windowLabel, () => {
      const own = { onmessage: null as ((event: MessageEvent) => void) | null };
      const deliver = (data: unknown) => own.onmessage?.({ data } as MessageEvent);
      channel.add(deliver);
      return Object.assign(own, {
        postMessage: (data: unknown) => {
          for (const other of [...channel]) if (other !== deliver) other(data);
        },
        close: () => channel.delete(deliver),
      });
    });
  }
}

export async function nodeSha256(text: string): Promise<string> {
  return revisionOf(text);
}
