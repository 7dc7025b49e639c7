// The native draft store's rules in memory, shared by several page sessions as the two
// windows share one file: identical text writes nothing, a stale revision is a conflict, and
// every write is announced to all windows with the saver's label.
import { createHash } from "node:crypto";
import { channelSignal, type SaveSignal } from "../saveSignal";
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
      write: async (data, expectedHash) => {
        this.writesTried += 1;
        if (this.writeFailure !== undefined) throw this.writeFailure;
        if (this.text === data) return revisionOf(data);
        const expected = this.text === null ? null : revisionOf(this.text);
        if (expectedHash !== expected) {
          throw {
            code: "WORKSPACE_CONFLICT",
            message: "Der Entwurf wurde in einem anderen Tavro-Fenster geändert.",
          };
        }
        this.text = data;
        this.writes += 1;
        for (const listener of [...this.listeners]) listener({ windowLabel });
        return revisionOf(data);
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
