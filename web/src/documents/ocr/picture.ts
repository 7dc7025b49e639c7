// Pictures before recognition and storage: decoded only after their header has shown a size
// the renderer can hold; large ones are stored as a smaller JPEG.
import { UnreadablePictureError } from "./errors";
import { pictureStorageSize } from "./geometry";
import { DECODE_LIMITS } from "./limits";
import { pictureDimensions, pictureKind } from "./pictureHeader";

/** Pictures up to this size are stored as they came. */
const STORE_AS_IS = 1_500_000;
const JPEG_QUALITY = 0.9;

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

function canvasToJpeg(canvas: HTMLCanvasElement): Promise<Blob | null> {
  return new Promise((resolve) => canvas.toBlob(resolve, "image/jpeg", JPEG_QUALITY));
}

/**
 * The bytes to store for a picture source: a smaller JPEG when that helps, else the input.
 * A picture that does not decode (cut off, or declaring a size no canvas holds) is refused
 * with `UnreadablePictureError`: stored, it could never be read.
 */
export async function preparePicture(bytes: Uint8Array): Promise<Uint8Array> {
  if (pictureKind(bytes) === undefined) return bytes;
  const picture = await decodePicture(bytes);
  const canvas = document.createElement("canvas");
  try {
    if (bytes.length <= STORE_AS_IS) return bytes;
    const size = pictureStorageSize(picture.width, picture.height);
    canvas.width = size.width;
    canvas.height = size.height;
    const context = canvas.getContext("2d");
    if (context === null) return bytes;
    context.fillStyle = "#ffffff";
    context.fillRect(0, 0, size.width, size.height);
    context.drawImage(picture, 0, 0, size.width, size.height);
    const blob = await canvasToJpeg(canvas);
    if (blob === null || blob.size >= bytes.length) return bytes;
    return new Uint8Array(await blob.arrayBuffer());
  } finally {
    canvas.width = 0;
    canvas.height = 0;
    picture.close();
  }
}
