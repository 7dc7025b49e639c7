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
import { enlargedRecognitionSize, pictureRecognitionSize, pictureStorageSize } from "./geometry";
import { evenedLighting, paperEstimate, unevenlyLit } from "./lighting";
import { textMarks, type TextMarks } from "./coverage";
import { DECODE_LIMITS } from "./limits";
import { darkBackground, findPage, inverted, type FoundPage, type PageCorners } from "./pageFinder";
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
  /** Where the picture carries text-like marks, to tell afterwards how much of it was read. */
  ink?: TextMarks;
  /** What was drawn: the page found on a desk, or the whole picture. */
  view?: PictureView;
  /** How much the picture was enlarged beyond its own size for small print (1: not at all). */
  enlarged?: number;
  /** Whether the whole picture was turned level, inverted or evened out before it was drawn. */
  processed?: boolean;
}

export type PictureView = "page" | "whole";

/** How a picture is to be prepared for the engine. */
export interface RecognitionRequest {
  /** Turned over (a photo taken the other way round). */
  upsideDown?: boolean;
  /** The whole picture, even where a page was found on a desk. */
  whole?: boolean;
  /** Enlarged by this much for small print, within the engine's limits. */
  enlarge?: number;
  /** The whole picture as it came: not turned level, inverted or evened out. */
  plain?: boolean;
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
  /** Light text on a dark background (a dark-mode screen), drawn dark on light. */
  invert: boolean;
}

/**
 * The drawn pixels made grey, turned dark on light where asked and with their light evened out
 * where asked, in place; left as they are when they cannot be read back. Gives the grey picture.
 */
function greyedOf(
  context: OffscreenCanvasRenderingContext2D | CanvasRenderingContext2D,
  width: number,
  height: number,
  drawing: Pick<Drawing, "evenLight" | "invert">,
): GreyImage | undefined {
  let pixels: ImageData;
  try {
    pixels = context.getImageData(0, 0, width, height);
  } catch {
    return undefined;
  }
  let grey = greyOfRgba(pixels.data, width, height);
  if (!drawing.invert && !drawing.evenLight) return grey;
  if (drawing.invert) grey = inverted(grey);
  if (drawing.evenLight) grey = evenedLighting(grey) ?? grey;
  pixels.data.set(rgbaOfGrey(grey));
  context.putImageData(pixels, 0, 0);
  return grey;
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
    const grey = greyedOf(context, fitted.width, fitted.height, drawing);
    const ink = grey === undefined ? undefined : textMarks(grey);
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
  options: { upsideDown: boolean; invert: boolean; enlarge: number },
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
    if (options.invert) grey = inverted(grey);
  } catch {
    return undefined;
  } finally {
    whole.release();
  }
  // A small page (a sticky note) is drawn larger: its print is small for the engine.
  const natural = straightSize(page.corners, pictureRecognitionSize);
  const longer = Math.max(natural.width, natural.height);
  const enlarge = Math.max(options.enlarge, longer < SMALL_PAGE_SIDE ? 1_200 / longer : 1);
  const fitted = straightSize(page.corners, (width, height) =>
    enlargedRecognitionSize(width, height, Math.min(MOST_ENLARGED, enlarge)),
  );
  const straight = straightPage(grey, page.corners, fitted, {
    edge: page.edge * (fitted.width / natural.width),
    upsideDown: options.upsideDown,
  });
  const lit = evenedLighting(straight) ?? straight;
  const target = surface(lit.width, lit.height, false);
  try {
    const context = target.context;
    if (context === null) throw new PictureWorkError("no-context");
    context.putImageData(new ImageData(rgbaOfGrey(lit), lit.width, lit.height), 0, 0);
    const blob = await target.encode("image/png");
    if (blob === null) throw new PictureWorkError("not-encoded");
    return {
      image: await bytesOf(blob),
      width: lit.width,
      height: lit.height,
      ink: textMarks(lit),
      view: "page",
      enlarged: fitted.width / natural.width,
    };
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
 * A page smaller than this (pixels on its longer side: a sticky note) is drawn at 1,200 pixels,
 * up to `MOST_ENLARGED` times its size.
 */
const SMALL_PAGE_SIDE = 800;
/** Enlarged at most this much: beyond it the engine gains nothing. */
export const MOST_ENLARGED = 2;

/**
 * A picture as the engine reads it: within the recognition size, on an opaque white canvas,
 * light text on a dark screen turned dark on light, cut to the page and drawn straight when it
 * shows a page lying on a desk (unless the whole picture is asked for), else turned level when
 * its lines are tilted, its light evened out when a shadow lies on it, enlarged for small print
 * when asked, and upside down when asked, as PNG. One that does not decode is refused with
 * `UnreadablePictureError`.
 */
export async function recognitionPicture(
  bytes: Uint8Array,
  request: RecognitionRequest = {},
): Promise<PreparedPicture> {
  const picture = await decodePicture(bytes);
  try {
    const upsideDown = request.upsideDown === true;
    const enlarge = Math.min(MOST_ENLARGED, Math.max(1, request.enlarge ?? 1));
    const natural = pictureRecognitionSize(picture.width, picture.height);
    const raw = analysisCopy(picture);
    const plain = request.plain === true;
    const invert = !plain && raw !== undefined && darkBackground(raw);
    const copy = raw !== undefined && invert ? inverted(raw) : raw;
    // A page lying on a desk: only the page is read, drawn straight; the desk is never paper.
    const page = copy === undefined || request.whole === true || plain ? undefined : findPage(copy);
    if (page !== undefined && copy !== undefined) {
      const drawnStraight = await drawnPage(picture, natural, scaledPage(page, copy, natural), {
        upsideDown,
        invert,
        enlarge,
      });
      if (drawnStraight !== undefined) return drawnStraight;
    }
    const tilt = copy === undefined || plain ? 0 : skewAngle(copy);
    const evenLight = copy !== undefined && !plain && unevenlyLit(paperEstimate(copy));
    const size = enlargedRecognitionSize(natural.width, natural.height, enlarge);
    const drawn = await drawnForEngine(picture, size, { tilt, upsideDown, evenLight, invert });
    return {
      ...drawn,
      view: "whole",
      enlarged: size.width / natural.width,
      processed: worthStraightening(tilt) || evenLight || invert,
    };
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
  | ({ job: "recognize"; bytes: Uint8Array } & RecognitionRequest)
  | { job: "png"; bitmap: ImageBitmap };

/** What a job gives back: the new bytes, with their size in pixels where the job knows it. */
export type PictureOutput = { image: Uint8Array; width?: number; height?: number } & Omit<
  Partial<PreparedPicture>,
  "image" | "width" | "height"
>;

export async function runPictureJob(job: PictureJob): Promise<PictureOutput> {
  switch (job.job) {
    case "store":
      return { image: await storedPicture(job.bytes) };
    case "recognize":
      return recognitionPicture(job.bytes, {
        upsideDown: job.upsideDown,
        whole: job.whole,
        enlarge: job.enlarge,
        plain: job.plain,
      });
    case "png":
      return pngOfBitmap(job.bitmap);
  }
}
