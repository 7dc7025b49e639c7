// Sizes of the pictures handed to the engine: within 2,400 pixels a side and 4,000,000 pixels.
import { ocrError } from "./errors";
import { OCR_LIMITS } from "./limits";
import { OCR_MESSAGES } from "./messages";

export interface PixelSize {
  width: number;
  height: number;
  scale: number;
}

const LARGEST_PAGE_UNITS = 100_000;

/** The pixel size of a PDF page of w × h units, never above twice its own size. */
export function pageRenderSize(width: number, height: number): PixelSize {
  const valid = (side: number) => Number.isFinite(side) && side > 0 && side <= LARGEST_PAGE_UNITS;
  if (!valid(width) || !valid(height)) throw ocrError(OCR_MESSAGES.pageSize);
  const scale = Math.min(
    2,
    OCR_LIMITS.dimension / width,
    OCR_LIMITS.dimension / height,
    Math.sqrt(OCR_LIMITS.pixels / (width * height)),
  );
  const size = {
    width: Math.max(1, Math.floor(width * scale)),
    height: Math.max(1, Math.floor(height * scale)),
    scale,
  };
  if (size.width * size.height > OCR_LIMITS.pixels) throw ocrError(OCR_MESSAGES.pagePixels);
  return size;
}

/** The size a picture is drawn at for recognition: never enlarged. */
export function pictureRecognitionSize(width: number, height: number): PixelSize {
  const scale = Math.min(
    1,
    OCR_LIMITS.dimension / width,
    OCR_LIMITS.dimension / height,
    Math.sqrt(OCR_LIMITS.pixels / (width * height)),
  );
  return {
    width: Math.max(1, Math.floor(width * scale)),
    height: Math.max(1, Math.floor(height * scale)),
    scale,
  };
}

/** The size a large picture is stored at: its longer side at most 2,400 pixels. */
export function pictureStorageSize(width: number, height: number): PixelSize {
  const scale = Math.min(1, OCR_LIMITS.dimension / Math.max(width, height));
  return {
    width: Math.max(1, Math.round(width * scale)),
    height: Math.max(1, Math.round(height * scale)),
    scale,
  };
}

/**
 * A picture of w × h pixels drawn `factor` times larger for small print, within the engine's
 * limits (2,400 pixels a side, 4,000,000 pixels); never smaller than within those limits.
 */
export function enlargedRecognitionSize(width: number, height: number, factor: number): PixelSize {
  const scale = Math.min(
    Math.max(1, factor),
    OCR_LIMITS.dimension / width,
    OCR_LIMITS.dimension / height,
    Math.sqrt(OCR_LIMITS.pixels / (width * height)),
  );
  return {
    width: Math.max(1, Math.floor(width * scale)),
    height: Math.max(1, Math.floor(height * scale)),
    scale,
  };
}
