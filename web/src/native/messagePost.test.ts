import { afterEach, describe, expect, it } from "vitest";
import { type MessagePost, postInWorker, setMessageWorkerFactory } from "./messagePost";

// A stand-in for the message worker: it joins the pieces and answers as the native side would.
function fakeWorker(answer: (message: string, sendTo: string) => unknown) {
  const seen: { message?: string; transferred?: number } = {};
  const worker = {
    onmessage: null as ((event: MessageEvent) => void) | null,
    onerror: null as ((event: Event) => void) | null,
    terminated: false,
    terminate() {
      this.terminated = true;
    },
    postMessage(data: MessagePost, transfer: ArrayBuffer[]) {
      seen.message = Buffer.concat(data.pieces).toString("utf8");
      seen.transferred = transfer.length;
      const reply = new TextEncoder().encode(JSON.stringify(answer(seen.message, data.sendTo)));
      queueMicrotask(() =>
        worker.onmessage?.({ data: { ok: true, reply: reply.buffer } } as MessageEvent),
      );
    },
  };
  setMessageWorkerFactory(() => worker as unknown as Worker);
  return { worker, seen };
}

afterEach(() => setMessageWorkerFactory(null));

describe("postInWorker", () => {
  const pieces = () =>
    ['{"cmd":"save",', '"args":{"t":"grü', 'ße"}}'].map((t) => new TextEncoder().encode(t));

  it("posts the pieces as one message to the granted address and gives the reply's value", async () => {
    const { worker, seen } = fakeWorker((message, sendTo) => ({
      ok: true,
      value: [sendTo, JSON.parse(message)],
    }));
    const value = await postInWorker(
      async () => ({ sendTo: "tavro://localhost/.bulk/1" }),
      pieces(),
    );
    expect(value).toEqual(["tavro://localhost/.bulk/1", { cmd: "save", args: { t: "grüße" } }]);
    expect(seen.transferred).toBe(3);
    expect(worker.terminated).toBe(true);
  });

  it("fails with the command's failure, or when no address was granted", async () => {
    fakeWorker(() => ({ ok: false, value: { code: "WORKSPACE_CONFLICT" } }));
    await expect(postInWorker(async () => ({ sendTo: "x" }), pieces())).rejects.toEqual({
      code: "WORKSPACE_CONFLICT",
    });
    const { worker } = fakeWorker(() => ({ ok: true, value: 1 }));
    await expect(postInWorker(async () => ({}), pieces())).rejects.toThrow("could not be sent");
    expect(worker.terminated).toBe(true);
    await expect(
      postInWorker(() => Promise.reject({ code: "NATIVE_BUSY" }), pieces()),
    ).rejects.toEqual({ code: "NATIVE_BUSY" });
  });

  it("leaves the sending to the caller where no worker can start", () => {
    setMessageWorkerFactory(null);
    expect(postInWorker(async () => ({ sendTo: "x" }), pieces())).toBeUndefined();
    setMessageWorkerFactory(() => {
      throw new Error("no workers here");
    });
    expect(postInWorker(async () => ({ sendTo: "x" }), pieces())).toBeUndefined();
  });
});
