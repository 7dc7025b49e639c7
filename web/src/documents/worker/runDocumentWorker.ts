// Running one operation in its own module worker, "tavro-local-document": at most two at a
// time, each ended after 120 seconds, on abort, or when it has answered.
import { currentLanguage, localized } from "../../i18n/language";
import { abortError, ImportError } from "../import/errors";
import { WORKER_MESSAGES } from "../import/messages";
import type { WorkerRequestBody } from "./protocol";

export const WORKER_NAME = "tavro-local-document";
export const WORKER_TIME_LIMIT_MS = 120_000;
const MOST_AT_ONCE = 2;

let running = 0;

/** Starts the worker; replaced in unit tests, where no module worker exists. */
export type WorkerFactory = () => Worker;

const startModuleWorker: WorkerFactory = () =>
  new Worker(new URL("./documentWorker.ts", import.meta.url), {
    type: "module",
    name: WORKER_NAME,
  });

let factory: WorkerFactory = startModuleWorker;

/** For tests: the worker to start instead of the real one; `undefined` restores it. */
export function setDocumentWorkerFactory(replacement: WorkerFactory | undefined): void {
  factory = replacement ?? startModuleWorker;
}

function failure(text: { de: string; en: string }): ImportError {
  return new ImportError(localized(text));
}

/** Bytes of the request that can move to the worker instead of being copied. */
function transferables(request: WorkerRequestBody): Transferable[] {
  if (request.op !== "import") return [];
  const { bytes } = request.file;
  const whole = bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength;
  return whole && bytes.buffer instanceof ArrayBuffer ? [bytes.buffer] : [];
}

export function runDocumentWorker<T = unknown>(
  request: WorkerRequestBody,
  signal?: AbortSignal,
): Promise<T> {
  if (signal?.aborted) return Promise.reject(abortError());
  if (running >= MOST_AT_ONCE) return Promise.reject(failure(WORKER_MESSAGES.busy));
  if (typeof Worker === "undefined") return Promise.reject(failure(WORKER_MESSAGES.unsupported));

  let worker: Worker;
  try {
    worker = factory();
  } catch {
    return Promise.reject(failure(WORKER_MESSAGES.startFailed));
  }
  running += 1;

  return new Promise<T>((resolve, reject) => {
    let settled = false;
    const settle = (action: () => void) => {
      if (settled) return;
      settled = true;
      running -= 1;
      clearTimeout(timer);
      signal?.removeEventListener("abort", onAbort);
      worker.terminate();
      action();
    };
    const onAbort = () => settle(() => reject(abortError()));
    const timer = setTimeout(
      () => settle(() => reject(failure(WORKER_MESSAGES.timeout))),
      WORKER_TIME_LIMIT_MS,
    );
    signal?.addEventListener("abort", onAbort, { once: true });

    worker.addEventListener("message", (event: MessageEvent<unknown>) => {
      const reply = event.data as { ok?: unknown; result?: unknown; message?: unknown } | null;
      if (typeof reply !== "object" || reply === null || typeof reply.ok !== "boolean") {
        settle(() => reject(failure(WORKER_MESSAGES.invalidReply)));
      } else if (reply.ok) {
        settle(() => resolve(reply.result as T));
      } else {
        const message =
          typeof reply.message === "string" && reply.message !== ""
            ? reply.message
            : localized(WORKER_MESSAGES.failed);
        settle(() => reject(new ImportError(message)));
      }
    });
    worker.addEventListener("messageerror", () =>
      settle(() => reject(failure(WORKER_MESSAGES.unreadableReply))),
    );
    worker.addEventListener("error", (event) => {
      event.preventDefault();
      settle(() => reject(failure(WORKER_MESSAGES.crashed)));
    });

    try {
      worker.postMessage({ ...request, locale: currentLanguage() }, transferables(request));
    } catch {
      settle(() => reject(failure(WORKER_MESSAGES.sendFailed)));
    }
  });
}
