// The engine's settings for one picture. A PDF page we rendered has a known resolution (twice
// the PDF's 72 units per inch); telling the engine so keeps small print at its true size. A photo
// or screenshot has none we could know: a fixed value there makes the engine misjudge the size of
// the letters, and a photo tilted by a few degrees then gives no text at all, so the engine
// estimates it from the picture itself, as the tesseract command does.
import type { PictureOrigin } from "./render";

const RENDERED_PAGE_DPI = "144";
/** Fully automatic page segmentation, without orientation and script detection. */
const AUTOMATIC_SEGMENTATION = "3";

export type EngineParameters = Readonly<Record<string, string>>;

export function engineParameters(origin: PictureOrigin): EngineParameters {
  return origin === "pdf-page"
    ? { user_defined_dpi: RENDERED_PAGE_DPI, tessedit_pageseg_mode: AUTOMATIC_SEGMENTATION }
    : { tessedit_pageseg_mode: AUTOMATIC_SEGMENTATION };
}
