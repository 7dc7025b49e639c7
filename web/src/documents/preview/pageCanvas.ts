// The size of the canvas a PDF page is drawn on, so that the drawing fills it exactly and the
// browser shows its pixels one to one instead of stretching them.

/** Device pixels per CSS pixel used for drawing; beyond this the page costs too much memory. */
export const MAX_PIXEL_RATIO = 2;

export type PageCanvasSize = {
  /** The canvas's own pixels. */
  pixelWidth: number;
  pixelHeight: number;
  /** The size it is shown at, in CSS pixels: exactly the pixels divided by the ratio. */
  cssWidth: number;
  cssHeight: number;
  /** The drawing transform that stretches the viewport onto all of the canvas's pixels. */
  transform: [number, number, number, number, number, number];
};

/** The canvas for a page viewport of `width` × `height` CSS pixels on a screen of `deviceRatio`. */
export function pageCanvasSize(width: number, height: number, deviceRatio: number): PageCanvasSize {
  const ratio = Math.min(
    MAX_PIXEL_RATIO,
    Number.isFinite(deviceRatio) && deviceRatio > 0 ? deviceRatio : 1,
  );
  const pixelWidth = Math.max(1, Math.round(width * ratio));
  const pixelHeight = Math.max(1, Math.round(height * ratio));
  return {
    pixelWidth,
    pixelHeight,
    cssWidth: pixelWidth / ratio,
    cssHeight: pixelHeight / ratio,
    transform: [pixelWidth / width, 0, 0, pixelHeight / height, 0, 0],
  };
}
