// Picture work for the page: the bytes to store for a picture source, and a picture or a
// rendered PDF page prepared for recognition. Decoding and scaling a photo of tens of
// megapixels, or encoding a page as PNG, takes seconds, so each runs in a picture worker of its
// own and the page stays responsive; the page does the work itself only where no worker can
// start or finish it.
import { abortReason } from "./deadline";
import { ocrError, UnreadablePictureError } from "./errors";
import { OCR_MESSAGES } from "./messages";
import { pictureKind } from "./pictureHeader";
import {
  decodableDimensions,
  PictureWorkError,
  recognitionPicture,
  storedPicture,
  type PictureJob,
  type PictureOutput,
  type PreparedPicture,
  type RecognitionRequest,
} from "./pictureWork";

export { decodableDimensions } from "./pictureWork";
export const PICTURE_WORKER_NAME = "tavro-picture";

/** What the picture worker answers. */
export type PictureReply = ({ ok: true } & PictureOutput) | { ok: false; unreadable: boolean };

/** Starts the picture worker; replaced in tests, where no module worker exists. */
export type PictureWorkerFactory = () => Worker;

const startPictureWorker: PictureWorkerFactory = () =>
  new Worker(new URL("./pictureWorker.ts", import.meta.url), {
    type: "module",
    name: PICTURE_WORKER_NAME,
  });

let factory: PictureWorkerFactory | undefined =
  typeof Worker !== "undefined" && typeof OffscreenCanvas !== "undefined"
    ? startPictureWorker
    : undefined;

/** For tests and benchmarks: the worker to start, or `null` to work on the page itself. */
export function setPictureWorkerFactory(replacement: PictureWorkerFactory | null | undefined) {
  factory = replacement === null ? undefined : (replacement ?? startPictureWorker);
}

class WorkerUnavailable extends Error {}

/** The job as it is posted: the worker gets its own copy of the bytes, or the bitmap itself. */
function posted(job: PictureJob): [PictureJob, Transferable] {
  if (job.job === "png") return [job, job.bitmap];
  const bytes = job.bytes.slice();
  return [{ ...job, bytes }, bytes.buffer];
}

function inWorker(
  start: PictureWorkerFactory,
  job: PictureJob,
  signal: AbortSignal | undefined,
): Promise<PictureOutput> {
  return new Promise((resolve, reject) => {
    let worker: Worker;
    try {
      worker = start();
    } catch {
      reject(new WorkerUnavailable());
      return;
    }
    const onAbort = () => {
      end();
      reject(abortReason(signal!));
    };
    const end = () => {
      signal?.removeEventListener("abort", onAbort);
      worker.terminate();
    };
    signal?.addEventListener("abort", onAbort, { once: true });
    worker.onmessage = (event: MessageEvent<PictureReply>) => {
      end();
      const reply = event.data;
      if (reply.ok) resolve(reply);
      else if (reply.unreadable) reject(new UnreadablePictureError());
      else reject(new WorkerUnavailable());
    };
    worker.onerror = (event) => {
      event.preventDefault();
      end();
      reject(new WorkerUnavailable());
    };
    try {
      const [message, transfer] = posted(job);
      worker.postMessage(message, [transfer]);
    } catch {
      end();
      reject(new WorkerUnavailable());
    }
  });
}

/** The job's output from a picture worker, or undefined when none could do it. */
async function inPictureWorker(
  job: PictureJob,
  signal?: AbortSignal,
): Promise<PictureOutput | undefined> {
  if (signal?.aborted) throw abortReason(signal);
  if (factory === undefined) return undefined;
  try {
    return await inWorker(factory, job, signal);
  } catch (error) {
    if (error instanceof WorkerUnavailable) return undefined;
    throw error;
  }
}

/**
 * The bytes to store for a picture source: a smaller JPEG when that helps, else the input.
 * A picture that does not decode (cut off, or declaring a size no canvas holds) is refused
 * with `UnreadablePictureError`: stored, it could never be read.
 */
export async function preparePicture(bytes: Uint8Array): Promise<Uint8Array> {
  if (pictureKind(bytes) === undefined) return bytes;
  // The header alone refuses what no decoder may allocate, without starting a worker.
  if (!decodableDimensions(bytes)) throw new UnreadablePictureError();
  const done = await inPictureWorker({ job: "store", bytes });
  return done?.image ?? storedPicture(bytes);
}

/**
 * A picture as the engine reads it (PNG within the recognition size), turned over when asked.
 * One that does not
 * decode is refused with `UnreadablePictureError`; cancelling ends the worker at once.
 */
export async function prepareForRecognition(
  bytes: Uint8Array,
  signal?: AbortSignal,
  upsideDown = false,
  request: RecognitionRequest = {},
): Promise<PreparedPicture> {
  if (!decodableDimensions(bytes)) throw new UnreadablePictureError();
  const asked = { ...request, upsideDown };
  const done = await inPictureWorker({ job: "recognize", bytes, ...asked }, signal);
  if (done?.width !== undefined && done.height !== undefined) {
    const { image, width, height, ink, view, enlarged, processed } = done;
    return {
      image,
      width,
      height,
      ...(ink === undefined ? {} : { ink }),
      ...(view === undefined ? {} : { view }),
      ...(enlarged === undefined ? {} : { enlarged }),
      ...(processed === undefined ? {} : { processed }),
    };
  }
  try {
    return await recognitionPicture(bytes, asked);
  } catch (error) {
    if (!(error instanceof PictureWorkError)) throw error;
    throw ocrError(
      error.failure === "no-context" ? OCR_MESSAGES.noRecognition : OCR_MESSAGES.imageNotPrepared,
    );
  }
}

function canvasToPngHere(canvas: HTMLCanvasElement): Promise<Uint8Array | null> {
  return new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, "image/png")).then(
    async (blob) => (blob === null ? null : new Uint8Array(await blob.arrayBuffer())),
  );
}

/** A drawn canvas as PNG bytes, encoded in a picture worker; null when it cannot be encoded. */
export async function canvasToPng(
  canvas: HTMLCanvasElement,
  signal?: AbortSignal,
): Promise<Uint8Array | null> {
  if (factory !== undefined) {
    // The copy is quick; the encoding, which takes long, happens in the worker.
    const bitmap = await createImageBitmap(canvas).catch(() => undefined);
    if (bitmap !== undefined) {
      try {
        const done = await inPictureWorker({ job: "png", bitmap }, signal);
        if (done !== undefined) return done.image;
      } finally {
        bitmap.close();
      }
    }
  }
  if (signal?.aborted) throw abortReason(signal);
  return canvasToPngHere(canvas);
}
