// Pictures before storage: decoded only after their header has shown a size the renderer can
// hold; large ones are stored as a smaller JPEG. Decoding and scaling a photo of tens of
// megapixels takes seconds, so it runs in a worker of its own and the page stays responsive.
import { UnreadablePictureError } from "./errors";
import { pictureStorageSize } from "./geometry";
import { DECODE_LIMITS } from "./limits";
import { pictureDimensions, pictureKind } from "./pictureHeader";

/** Pictures up to this size are stored as they came. */
const STORE_AS_IS = 1_500_000;
const JPEG_QUALITY = 0.9;
export const PICTURE_WORKER_NAME = "tavro-picture";

/** Whether the header declares a size the decoder and canvas can hold. */
export function decodableDimensions(bytes: Uint8Array): boolean {
  const size = pictureDimensions(bytes);
  if (size === undefined) return false;
  const { width, height } = size;
  return (
    width >= 1 &&
    height >= 1 &&
    width <= DECODE_LIMITS.side &&
    height <= DECODE_LIMITS.side &&
    width * height <= DECODE_LIMITS.pixels
  );
}

/** The decoded picture; refused when it is no PNG, JPEG or WebP or declares too large a size. */
export async function decodePicture(bytes: Uint8Array): Promise<ImageBitmap> {
  const kind = pictureKind(bytes);
  if (kind === undefined || !decodableDimensions(bytes)) throw new UnreadablePictureError();
  try {
    return await createImageBitmap(new Blob([bytes.slice()], { type: `image/${kind}` }));
  } catch {
    throw new UnreadablePictureError();
  }
}

type Surface = {
  context: OffscreenCanvasRenderingContext2D | CanvasRenderingContext2D | null;
  jpeg: () => Promise<Blob | null>;
  release: () => void;
};

function surface(width: number, height: number): Surface {
  if (typeof OffscreenCanvas !== "undefined") {
    const canvas = new OffscreenCanvas(width, height);
    return {
      context: canvas.getContext("2d"),
      jpeg: () =>
        canvas.convertToBlob({ type: "image/jpeg", quality: JPEG_QUALITY }).catch(() => null),
      release: () => {
        canvas.width = 0;
        canvas.height = 0;
      },
    };
  }
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  return {
    context: canvas.getContext("2d"),
    jpeg: () => new Promise((resolve) => canvas.toBlob(resolve, "image/jpeg", JPEG_QUALITY)),
    release: () => {
      canvas.width = 0;
      canvas.height = 0;
    },
  };
}

/**
 * The bytes to store, worked out in the calling thread (the picture worker, or the page where
 * no worker can start). A picture that does not decode is refused with `UnreadablePictureError`.
 */
export async function preparePictureHere(bytes: Uint8Array): Promise<Uint8Array> {
  if (pictureKind(bytes) === undefined) return bytes;
  const picture = await decodePicture(bytes);
  try {
    if (bytes.length <= STORE_AS_IS) return bytes;
    const size = pictureStorageSize(picture.width, picture.height);
    const target = surface(size.width, size.height);
    try {
      const context = target.context;
      if (context === null) return bytes;
      context.fillStyle = "#ffffff";
      context.fillRect(0, 0, size.width, size.height);
      context.drawImage(picture, 0, 0, size.width, size.height);
      const blob = await target.jpeg();
      if (blob === null || blob.size >= bytes.length) return bytes;
      return new Uint8Array(await blob.arrayBuffer());
    } finally {
      target.release();
    }
  } finally {
    picture.close();
  }
}

/** What the picture worker answers. */
export type PictureReply = { ok: true; bytes: Uint8Array } | { ok: false; unreadable: boolean };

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

function inWorker(start: PictureWorkerFactory, bytes: Uint8Array): Promise<Uint8Array> {
  return new Promise((resolve, reject) => {
    let worker: Worker;
    try {
      worker = start();
    } catch {
      reject(new WorkerUnavailable());
      return;
    }
    const end = () => worker.terminate();
    worker.onmessage = (event: MessageEvent<PictureReply>) => {
      end();
      const reply = event.data;
      if (reply.ok) resolve(reply.bytes);
      else if (reply.unreadable) reject(new UnreadablePictureError());
      else reject(new WorkerUnavailable());
    };
    worker.onerror = (event) => {
      event.preventDefault();
      end();
      reject(new WorkerUnavailable());
    };
    const copy = bytes.slice();
    worker.postMessage(copy, [copy.buffer]);
  });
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
  if (factory !== undefined) {
    try {
      return await inWorker(factory, bytes);
    } catch (error) {
      if (!(error instanceof WorkerUnavailable)) throw error;
    }
  }
  return preparePictureHere(bytes);
}
