// Posts one large message to the native side from a worker: the worker puts its pieces
// together and sends them, so the page's main thread copies none of its megabytes.
import { replyOfBytes } from "./largeReply";

/** What the worker is given, and what it answers. */
export type MessagePost = { sendTo: string; pieces: Uint8Array[] };
export type MessagePostAnswer = { ok: true; reply: ArrayBuffer } | { ok: false; error: string };

/** Starts the worker; replaced in tests, where no module worker exists. */
export type MessageWorkerFactory = () => Worker;

const startWorker: MessageWorkerFactory = () =>
  new Worker(new URL("./messageWorker.ts", import.meta.url), {
    type: "module",
    name: "tavro-message",
  });

let factory: MessageWorkerFactory | undefined =
  typeof Worker !== "undefined" ? startWorker : undefined;

/** For tests: the worker to start, `null` for none, `undefined` the real one. */
export function setMessageWorkerFactory(replacement: MessageWorkerFactory | null | undefined) {
  factory = replacement === null ? undefined : (replacement ?? startWorker);
}

/**
 * Sends the message (its JSON text in pieces, which are handed over to the worker and unusable
 * afterwards) and gives the reply's value or throws its failure; undefined when no worker can
 * start, and the caller sends it another way.
 */
export function postInWorker(
  messageAddress: () => Promise<unknown>,
  pieces: Uint8Array[],
): Promise<unknown> | undefined {
  if (factory === undefined) return undefined;
  let worker: Worker;
  try {
    worker = factory();
  } catch {
    return undefined;
  }
  return new Promise<unknown>((resolve, reject) => {
    const end = () => worker.terminate();
    worker.onmessage = (event: MessageEvent<MessagePostAnswer>) => {
      end();
      const answer = event.data;
      if (!answer.ok) {
        reject(new Error(answer.error));
        return;
      }
      try {
        resolve(replyOfBytes(answer.reply));
      } catch (failure) {
        reject(failure);
      }
    };
    worker.onerror = (event) => {
      event.preventDefault();
      end();
      reject(new Error("The message could not be sent."));
    };
    messageAddress().then(
      (grant) => {
        const sendTo = (grant as { sendTo?: unknown } | null)?.sendTo;
        if (typeof sendTo !== "string") {
          end();
          reject(new Error("The message could not be sent."));
          return;
        }
        const buffers = [...new Set(pieces.map((piece) => piece.buffer as ArrayBuffer))];
        worker.postMessage({ sendTo, pieces } satisfies MessagePost, buffers);
      },
      (failure: unknown) => {
        end();
        reject(failure);
      },
    );
  });
}
