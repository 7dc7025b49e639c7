// The picture work itself: decoding, scaling and encoding on a canvas of its own. It runs in the
// picture worker, so that a photo of tens of megapixels never holds the page, and on the page
// only where no worker can start.
import {
  analysisSize,
  greyOfRgba,
  skewAngle,
  turnedFrame,
  worthStraightening,
  type GreyImage,
} from "./deskew";
import { UnreadablePictureError } from "./errors";
import { pictureRecognitionSize, pictureStorageSize } from "./geometry";
import { evenedLighting, paperEstimate, unevenlyLit } from "./lighting";
import { inkGrid, type InkGrid } from "./coverage";
import { DECODE_LIMITS } from "./limits";
import { findPage, type FoundPage, type PageCorners } from "./pageFinder";
import { straightPage, straightSize } from "./pageWarp";
import { pictureDimensions, pictureKind } from "./pictureHeader";

/** Pictures up to this size are stored as they came. */
const STORE_AS_IS = 1_500_000;
const JPEG_QUALITY = 0.9;
const WHITE = "#ffffff";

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

/** What a job could not do, told apart so that the page names it in the student's words. */
export type PictureFailure = "no-context" | "not-encoded";

export class PictureWorkError extends Error {
  constructor(readonly failure: PictureFailure) {
    super(`picture work failed: ${failure}`);
    this.name = "PictureWorkError";
  }
}

type Surface = {
  context: OffscreenCanvasRenderingContext2D | CanvasRenderingContext2D | null;
  encode: (type: "image/png" | "image/jpeg", quality?: number) => Promise<Blob | null>;
  release: () => void;
};

function surface(width: number, height: number, alpha: boolean, readBack = false): Surface {
  const options: CanvasRenderingContext2DSettings = { alpha, willReadFrequently: readBack };
  if (typeof OffscreenCanvas !== "undefined") {
    const canvas = new OffscreenCanvas(width, height);
    return {
      context: canvas.getContext("2d", options),
      encode: (type, quality) => canvas.convertToBlob({ type, quality }).catch(() => null),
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
    context: canvas.getContext("2d", options),
    encode: (type, quality) => new Promise((resolve) => canvas.toBlob(resolve, type, quality)),
    release: () => {
      canvas.width = 0;
      canvas.height = 0;
    },
  };
}

/** A picture drawn onto white at the given size and encoded; the canvas is emptied after. */
async function drawn(
  picture: CanvasImageSource & { width: number; height: number },
  size: { width: number; height: number },
  options: { alpha: boolean; type: "image/png" | "image/jpeg"; quality?: number },
): Promise<Blob> {
  const target = surface(size.width, size.height, options.alpha);
  try {
    const context = target.context;
    if (context === null) throw new PictureWorkError("no-context");
    context.fillStyle = WHITE;
    context.fillRect(0, 0, size.width, size.height);
    context.drawImage(picture, 0, 0, size.width, size.height);
    const blob = await target.encode(options.type, options.quality);
    if (blob === null) throw new PictureWorkError("not-encoded");
    return blob;
  } finally {
    target.release();
  }
}

const bytesOf = async (blob: Blob) => new Uint8Array(await blob.arrayBuffer());

/**
 * The bytes to store for a picture source: a smaller JPEG when that helps, else the input. A
 * picture that does not decode is refused with `UnreadablePictureError`.
 */
export async function storedPicture(bytes: Uint8Array): Promise<Uint8Array> {
  if (pictureKind(bytes) === undefined) return bytes;
  const picture = await decodePicture(bytes);
  try {
    if (bytes.length <= STORE_AS_IS) return bytes;
    const size = pictureStorageSize(picture.width, picture.height);
    const blob = await drawn(picture, size, {
      alpha: true,
      type: "image/jpeg",
      quality: JPEG_QUALITY,
    }).catch((error: unknown) => {
      if (error instanceof PictureWorkError) return null;
      throw error;
    });
    if (blob === null || blob.size >= bytes.length) return bytes;
    return await bytesOf(blob);
  } finally {
    picture.close();
  }
}

/** A picture prepared for the engine: PNG bytes and their size in pixels. */
export interface PreparedPicture {
  image: Uint8Array;
  width: number;
  height: number;
  /** Where the picture carries ink, to tell afterwards how much of it was read. */
  ink?: InkGrid;
}

/**
 * A small grey copy of the picture, on which its tilt and its lighting are measured; undefined
 * where the copy cannot be made or read (the picture is then read as it is).
 */
function analysisCopy(picture: ImageBitmap): GreyImage | undefined {
  const size = analysisSize(picture.width, picture.height);
  const copy = surface(size.width, size.height, false, true);
  try {
    const context = copy.context;
    if (context === null) return undefined;
    context.fillStyle = WHITE;
    context.fillRect(0, 0, size.width, size.height);
    context.imageSmoothingQuality = "high";
    context.drawImage(picture, 0, 0, size.width, size.height);
    const pixels = context.getImageData(0, 0, size.width, size.height).data;
    return greyOfRgba(pixels, size.width, size.height);
  } catch {
    // A copy that cannot be read back (no memory for it).
    return undefined;
  } finally {
    copy.release();
  }
}

/** How the picture is to be drawn for the engine. */
interface Drawing {
  /** The angle its lines fall by, turned back; 0 draws it level as it is. */
  tilt: number;
  /** Drawn upside down as well (a photo taken the other way round). */
  upsideDown: boolean;
  /** Its light evened out (a shadow across the page). */
  evenLight: boolean;
}

/** The drawn pixels with their light evened out, in place; left as they are when that fails. */
function evenLightOf(
  context: OffscreenCanvasRenderingContext2D | CanvasRenderingContext2D,
  width: number,
  height: number,
): void {
  let pixels: ImageData;
  try {
    pixels = context.getImageData(0, 0, width, height);
  } catch {
    return;
  }
  const evened = evenedLighting(greyOfRgba(pixels.data, width, height));
  if (evened === undefined) return;
  const rgba = pixels.data;
  for (let index = 0, offset = 0; index < evened.data.length; index += 1, offset += 4) {
    const value = evened.data[index]!;
    rgba[offset] = value;
    rgba[offset + 1] = value;
    rgba[offset + 2] = value;
    rgba[offset + 3] = 255;
  }
  context.putImageData(pixels, 0, 0);
}

/** Where the drawn picture carries ink; undefined when its pixels cannot be read back. */
function inkOf(
  context: OffscreenCanvasRenderingContext2D | CanvasRenderingContext2D,
  width: number,
  height: number,
): InkGrid | undefined {
  try {
    return inkGrid(greyOfRgba(context.getImageData(0, 0, width, height).data, width, height));
  } catch {
    return undefined;
  }
}

/**
 * The picture on white within the recognition size, turned as the drawing says with nothing
 * cut off, as PNG.
 */
async function drawnForEngine(
  picture: ImageBitmap,
  size: { width: number; height: number },
  drawing: Drawing,
): Promise<PreparedPicture> {
  const turns = worthStraightening(drawing.tilt) || drawing.upsideDown;
  const tilt = worthStraightening(drawing.tilt) ? drawing.tilt : 0;
  const frame = turns ? turnedFrame(size.width, size.height, tilt) : size;
  const fitted = turns ? pictureRecognitionSize(frame.width, frame.height) : { ...size, scale: 1 };
  const target = surface(fitted.width, fitted.height, false, true);
  try {
    const context = target.context;
    if (context === null) throw new PictureWorkError("no-context");
    context.fillStyle = WHITE;
    context.fillRect(0, 0, fitted.width, fitted.height);
    if (turns) {
      context.translate(fitted.width / 2, fitted.height / 2);
      context.scale(fitted.scale, fitted.scale);
      context.rotate(((drawing.upsideDown ? 180 - tilt : -tilt) * Math.PI) / 180);
      context.drawImage(picture, -size.width / 2, -size.height / 2, size.width, size.height);
    } else {
      context.drawImage(picture, 0, 0, size.width, size.height);
    }
    if (drawing.evenLight) evenLightOf(context, fitted.width, fitted.height);
    const ink = inkOf(context, fitted.width, fitted.height);
    const blob = await target.encode("image/png");
    if (blob === null) throw new PictureWorkError("not-encoded");
    return {
      image: await bytesOf(blob),
      width: fitted.width,
      height: fitted.height,
      ...(ink === undefined ? {} : { ink }),
    };
  } finally {
    target.release();
  }
}

/** Grey pixels as opaque RGBA, as a canvas takes them. */
function rgbaOfGrey(grey: GreyImage): Uint8ClampedArray<ArrayBuffer> {
  const rgba = new Uint8ClampedArray(grey.data.length * 4);
  for (let index = 0, offset = 0; index < grey.data.length; index += 1, offset += 4) {
    const value = grey.data[index]!;
    rgba[offset] = value;
    rgba[offset + 1] = value;
    rgba[offset + 2] = value;
    rgba[offset + 3] = 255;
  }
  return rgba;
}

/**
 * The page found in the picture, cut from the desk and drawn upright and straight, its light
 * evened out when uneven, as PNG; undefined where the pixels cannot be read back (the picture is
 * then drawn as it is).
 */
async function drawnPage(
  picture: ImageBitmap,
  size: { width: number; height: number },
  page: { corners: PageCorners; edge: number },
  upsideDown: boolean,
): Promise<PreparedPicture | undefined> {
  const whole = surface(size.width, size.height, false, true);
  let grey: GreyImage;
  try {
    const context = whole.context;
    if (context === null) return undefined;
    context.fillStyle = WHITE;
    context.fillRect(0, 0, size.width, size.height);
    context.imageSmoothingQuality = "high";
    context.drawImage(picture, 0, 0, size.width, size.height);
    grey = greyOfRgba(
      context.getImageData(0, 0, size.width, size.height).data,
      size.width,
      size.height,
    );
  } catch {
    return undefined;
  } finally {
    whole.release();
  }
  const fitted = straightSize(page.corners, pictureRecognitionSize);
  const straight = straightPage(grey, page.corners, fitted, { edge: page.edge, upsideDown });
  const lit = evenedLighting(straight) ?? straight;
  const target = surface(lit.width, lit.height, false);
  try {
    const context = target.context;
    if (context === null) throw new PictureWorkError("no-context");
    context.putImageData(new ImageData(rgbaOfGrey(lit), lit.width, lit.height), 0, 0);
    const blob = await target.encode("image/png");
    if (blob === null) throw new PictureWorkError("not-encoded");
    return { image: await bytesOf(blob), width: lit.width, height: lit.height, ink: inkGrid(lit) };
  } finally {
    target.release();
  }
}

/** The found page's corners and edge, from the analysis copy's pixels to the drawn size's. */
function scaledPage(
  page: FoundPage,
  copy: GreyImage,
  size: { width: number; height: number },
): { corners: PageCorners; edge: number } {
  const sx = size.width / copy.width;
  const sy = size.height / copy.height;
  const corners = page.corners.map(({ x, y }) => ({ x: x * sx, y: y * sy }));
  return { corners: corners as unknown as PageCorners, edge: page.edge * Math.max(sx, sy) };
}

/**
 * A picture as the engine reads it: within the recognition size, on an opaque white canvas,
 * cut to the page and drawn straight when it shows a page lying on a desk, else turned level
 * when its lines are tilted, its light evened out when a shadow lies on it, and
 * upside down when asked, as PNG. One that does not decode is refused with
 * `UnreadablePictureError`.
 */
export async function recognitionPicture(
  bytes: Uint8Array,
  upsideDown = false,
): Promise<PreparedPicture> {
  const picture = await decodePicture(bytes);
  try {
    const size = pictureRecognitionSize(picture.width, picture.height);
    const copy = analysisCopy(picture);
    // A page lying on a desk: only the page is read, drawn straight; the desk is never paper.
    const page = copy === undefined ? undefined : findPage(copy);
    if (page !== undefined && copy !== undefined) {
      const drawnStraight = await drawnPage(
        picture,
        size,
        scaledPage(page, copy, size),
        upsideDown,
      );
      if (drawnStraight !== undefined) return drawnStraight;
    }
    const tilt = copy === undefined ? 0 : skewAngle(copy);
    const evenLight = copy !== undefined && unevenlyLit(paperEstimate(copy));
    return await drawnForEngine(picture, size, { tilt, upsideDown, evenLight });
  } finally {
    picture.close();
  }
}

/** A drawn picture (a rendered PDF page) as PNG, pixel for pixel; the bitmap is closed after. */
export async function pngOfBitmap(bitmap: ImageBitmap): Promise<PreparedPicture> {
  try {
    const { width, height } = bitmap;
    const blob = await drawn(bitmap, { width, height }, { alpha: false, type: "image/png" });
    return { image: await bytesOf(blob), width, height };
  } finally {
    bitmap.close();
  }
}

/** One piece of picture work, as the page hands it to the picture worker. */
export type PictureJob =
  | { job: "store"; bytes: Uint8Array }
  | { job: "recognize"; bytes: Uint8Array; upsideDown?: boolean }
  | { job: "png"; bitmap: ImageBitmap };

/** What a job gives back: the new bytes, with their size in pixels where the job knows it. */
export type PictureOutput = { image: Uint8Array; width?: number; height?: number; ink?: InkGrid };

export async function runPictureJob(job: PictureJob): Promise<PictureOutput> {
  switch (job.job) {
    case "store":
      return { image: await storedPicture(job.bytes) };
    case "recognize":
      return recognitionPicture(job.bytes, job.upsideDown);
    case "png":
      return pngOfBitmap(job.bitmap);
  }
}
