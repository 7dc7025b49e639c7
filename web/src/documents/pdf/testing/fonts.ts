// The Inter faces for tests, made the way the build makes them.
import { interTrueType } from "../../../../build/interFonts";
import type { PdfFontFiles } from "../writer/fontFiles";

export async function testFontFiles(): Promise<PdfFontFiles> {
  const [regular, medium, semibold] = await Promise.all([
    interTrueType("Regular"),
    interTrueType("Medium"),
    interTrueType("SemiBold"),
  ]);
  return { regular, medium, semibold };
}
