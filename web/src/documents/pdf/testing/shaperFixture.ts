// A shaper over the real Inter faces in a fresh PDF, for layout and shaping tests.
import { PDFDocument } from "pdf-lib";
import { embedUnicodeTrueType } from "../fonts/embed";
import { Shaper } from "../shaping/shaper";
import { testFontFiles } from "./fonts";

export async function testShaper(): Promise<{ pdf: PDFDocument; shaper: Shaper }> {
  const files = await testFontFiles();
  const pdf = await PDFDocument.create({ updateMetadata: false });
  const shaper = new Shaper({
    regular: embedUnicodeTrueType(pdf, files.regular),
    medium: embedUnicodeTrueType(pdf, files.medium),
    semibold: embedUnicodeTrueType(pdf, files.semibold),
  });
  return { pdf, shaper };
}
