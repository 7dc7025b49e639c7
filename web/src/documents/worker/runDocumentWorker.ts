// Running document operations in module workers named "tavro-local-document": at most two at a
// time, each ended after 120 seconds or on abort. An import gets a worker of its own, ended
// when it has answered, so nothing of a file read from outside outlives its import. Exports
// share one worker that stays: the fonts it has fetched and parsed serve the next PDF export,
// which then costs its layout and not a font load. A second export while that worker is busy
// gets a worker of its own.
import { currentLanguage, localized } from "../../i18n/language";
import { abortError, ImportError } from "../import/errors";
import { WORKER_MESSAGES } from "../import/messages";
import type { WorkerRequestBody } from "./protocol";

export const WORKER_NAME = "tavro-local-document";
export const WORKER_TIME_LIMIT_MS = 120_000;
const MOST_AT_ONCE = 2;

let running = 0;
let lastRequestId = 0;

/** Starts the worker; replaced in unit tests, where no module worker exists. */
export type WorkerFactory = () => Worker;

const startModuleWorker: WorkerFactory = () =>
  new Worker(new URL("./documentWorker.ts", import.meta.url), {
    type: "module",
    name: WORKER_NAME,
  });

let factory: WorkerFactory = startModuleWorker;

/** The export worker that stays between exports, and whether an export runs in it. */
let staying: Worker | undefined;
let stayingBusy = false;

/** Ends the staying export worker; the next export starts a new one. */
export function endStayingWorker(): void {
  staying?.terminate();
  staying = undefined;
  stayingBusy = false;
}

/** For tests: the worker to start instead of the real one; `undefined` restores it. */
export function setDocumentWorkerFactory(replacement: WorkerFactory | undefined): void {
  endStayingWorker();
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

  const stays = request.op !== "import" && !stayingBusy;
  let worker: Worker;
  try {
    worker = stays ? (staying ??= factory()) : factory();
  } catch {
    return Promise.reject(failure(WORKER_MESSAGES.startFailed));
  }
  running += 1;
  if (stays) stayingBusy = true;

  lastRequestId += 1;
  const id = lastRequestId;

  return new Promise<T>((resolve, reject) => {
    let settled = false;
    // `answered`: the worker replied and may serve again; otherwise it is ended, a staying
    // one included, since it may still be busy with the abandoned request.
    const settle = (answered: boolean, action: () => void) => {
      if (settled) return;
      settled = true;
      running -= 1;
      clearTimeout(timer);
      signal?.removeEventListener("abort", onAbort);
      worker.removeEventListener("message", onMessage);
      worker.removeEventListener("messageerror", onMessageError);
      worker.removeEventListener("error", onError);
      if (!stays) worker.terminate();
      else if (answered) stayingBusy = false;
      else if (staying === worker) endStayingWorker();
      action();
    };
    const onAbort = () => settle(false, () => reject(abortError()));
    const timer = setTimeout(
      () => settle(false, () => reject(failure(WORKER_MESSAGES.timeout))),
      WORKER_TIME_LIMIT_MS,
    );
    signal?.addEventListener("abort", onAbort, { once: true });

    const onMessage = (event: MessageEvent<unknown>) => {
      const reply = event.data as {
        ok?: unknown;
        result?: unknown;
        message?: unknown;
        id?: unknown;
      } | null;
      // A reply to an earlier request that this worker answered late.
      if (typeof reply?.id === "number" && reply.id !== id) return;
      if (typeof reply !== "object" || reply === null || typeof reply.ok !== "boolean") {
        settle(false, () => reject(failure(WORKER_MESSAGES.invalidReply)));
      } else if (reply.ok) {
        settle(true, () => resolve(reply.result as T));
      } else {
        const message =
          typeof reply.message === "string" && reply.message !== ""
            ? reply.message
            : localized(WORKER_MESSAGES.failed);
        settle(true, () => reject(new ImportError(message)));
      }
    };
    const onMessageError = () =>
      settle(false, () => reject(failure(WORKER_MESSAGES.unreadableReply)));
    const onError = (event: Event) => {
      event.preventDefault();
      settle(false, () => reject(failure(WORKER_MESSAGES.crashed)));
    };
    worker.addEventListener("message", onMessage);
    worker.addEventListener("messageerror", onMessageError);
    worker.addEventListener("error", onError);

    try {
      worker.postMessage({ ...request, locale: currentLanguage(), id }, transferables(request));
    } catch {
      settle(false, () => reject(failure(WORKER_MESSAGES.sendFailed)));
    }
  });
}
