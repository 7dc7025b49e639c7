// Model turns on the native test double: accepts `start_local_ai` like the shell does (null
// reply, the answer only as `tavro:local-ai` events) and lets a test play the turn's events.
import type { NativeDouble } from "../../../test/nativeDouble";

export type LocalAiEvent =
  | { kind: "text"; text: string }
  | { kind: "done"; turn?: { toolCalls: unknown[]; reasoning?: string; finishReason?: string } }
  | { kind: "error" | "cancelled"; code: string; message: string };

export type LocalAiDouble = {
  /** Arguments of every accepted `start_local_ai`, in order. */
  readonly starts: Record<string, unknown>[];
  /** Request ids passed to `cancel_local_ai`, in order. */
  readonly cancels: string[];
  /** The request id of the latest started turn. */
  lastRequestId(): string;
  /** Sends an event of the given turn (the latest one unless named). */
  emit(event: LocalAiEvent, requestId?: string): void;
};

export function installLocalAi(native: NativeDouble): LocalAiDouble {
  const starts: Record<string, unknown>[] = [];
  const cancels: string[] = [];
  native.handle("start_local_ai", (args) => {
    starts.push(args);
    return null;
  });
  native.handle("cancel_local_ai", (args) => {
    cancels.push(String(args.requestId));
    return null;
  });
  const lastRequestId = () => {
    const last = starts.at(-1);
    if (last === undefined) throw new Error("no model turn was started");
    return String(last.requestId);
  };
  return {
    starts,
    cancels,
    lastRequestId,
    emit: (event, requestId = lastRequestId()) =>
      native.emit("tavro:local-ai", { requestId, ...event }),
  };
}
