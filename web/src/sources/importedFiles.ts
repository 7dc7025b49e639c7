// Files the reader of picked or dropped files answered with, made into `File`s. A large reply
// (a 25 MB file is 33 MB of base64) is fetched and read in a worker: fetching, parsing its
// text, decoding the base64 and making the `File` each hold the page's main thread for hundreds
// of milliseconds at that size.
import { base64ToBytes } from "../native/base64";
import { fetchHeldReply, type LargeReply } from "../native/largeReply";

/** One file of a `pick_files` or `read_dropped_files` reply. */
export type ImportedFile = { name: string; bytes: string; originToken?: string | null };

export type ReadFile = { file: File; originToken?: string };

/** What the worker answers: the files, or the command's failure, or its own. */
export type ImportedFilesReply =
  { ok: true; files: ReadFile[] } | { ok: false; failure: unknown } | { ok: false; broken: string };

/** Files of a reply value; a reply that is no array gives none. */
export function filesOfReply(value: unknown): ReadFile[] {
  if (!Array.isArray(value)) return [];
  return (value as ImportedFile[]).map((imported) => {
    const file = new File(
      [base64ToBytes(imported.bytes) as Uint8Array<ArrayBuffer>],
      imported.name,
    );
    return typeof imported.originToken === "string"
      ? { file, originToken: imported.originToken }
      : { file };
  });
}

// Said when a held reply is gone (its worker failed after fetching it): the file is named as
// not read, and can be dropped again.
const LOST_REPLY = { code: "FILE_IO", message: "Die Datei konnte nicht gelesen werden." };

/** Starts the worker; replaced in tests, where no module worker exists. */
export type ImportedFilesWorkerFactory = () => Worker;

const startWorker: ImportedFilesWorkerFactory = () =>
  new Worker(new URL("./importedFilesWorker.ts", import.meta.url), {
    type: "module",
    name: "tavro-imported-files",
  });

let factory: ImportedFilesWorkerFactory | undefined =
  typeof Worker !== "undefined" ? startWorker : undefined;

/** For tests: the worker to start, `null` to read on the page itself, `undefined` the real one. */
export function setImportedFilesWorkerFactory(
  replacement: ImportedFilesWorkerFactory | null | undefined,
): void {
  factory = replacement === null ? undefined : (replacement ?? startWorker);
}

class WorkerUnavailable extends Error {}

function inWorker(start: ImportedFilesWorkerFactory, address: string): Promise<ReadFile[]> {
  return new Promise((resolve, reject) => {
    let worker: Worker;
    try {
      worker = start();
    } catch {
      reject(new WorkerUnavailable());
      return;
    }
    const end = () => worker.terminate();
    worker.onmessage = (event: MessageEvent<ImportedFilesReply>) => {
      end();
      const reply = event.data;
      if (reply.ok) resolve(reply.files);
      else if ("failure" in reply) reject(reply.failure);
      else reject(new Error(reply.broken));
    };
    worker.onerror = (event) => {
      event.preventDefault();
      end();
      reject(new WorkerUnavailable());
    };
    worker.postMessage(address);
  });
}

/**
 * The files of a reply of `pick_files` or `read_dropped_files`. A failed command's reply
 * (`{code, message}`) is thrown, as `invokeNative` would have.
 */
export async function readImportedFiles(reply: LargeReply<unknown>): Promise<ReadFile[]> {
  if ("value" in reply) return filesOfReply(reply.value);
  if (factory !== undefined) {
    try {
      return await inWorker(factory, reply.replyAt);
    } catch (error) {
      if (!(error instanceof WorkerUnavailable)) throw error;
    }
  }
  // No worker: read here. A worker that failed may have taken the reply already.
  let value: unknown;
  try {
    value = await fetchHeldReply(reply.replyAt);
  } catch (failure) {
    if (failure instanceof Error) throw LOST_REPLY;
    throw failure;
  }
  return filesOfReply(value);
}
