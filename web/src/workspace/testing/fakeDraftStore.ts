// The native draft store's rules in memory, shared by several page sessions as the two
// windows share one file: identical text writes nothing, a stale revision is a conflict, and
// every write is announced to all windows with the saver's label.
import { createHash } from "node:crypto";
import type { DraftStore } from "../store";

export function revisionOf(text: string): string {
  return createHash("sha256").update(text, "utf8").digest("hex");
}

type Listener = (payload: { windowLabel: string }) => void;

export class FakeDraftFile {
  text: string | null = null;
  writes = 0;
  private readonly listeners = new Set<Listener>();

  onUpdated(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  storeFor(windowLabel: "bar" | "workspace"): DraftStore {
    return {
      read: async () => this.text,
      write: async (data, expectedHash) => {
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
}

export async function nodeSha256(text: string): Promise<string> {
  return revisionOf(text);
}
