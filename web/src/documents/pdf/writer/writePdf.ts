// The PDF writer: lays the document out (tightening vertical space when that saves a nearly
// empty last page), embeds the fonts and saves.
import { PDFDocument } from "pdf-lib";
import type { TavroDocument } from "../../model/schema";
import { documentLocale } from "../../model/locale";
import { embedUnicodeTrueType, type EmbeddedTrueType } from "../fonts/embed";
import { layoutPdf, type LayoutResult } from "../layout/layout";
import { Shaper } from "../shaping/shaper";
import type { PdfFontFiles } from "./fontFiles";

export type PdfFile = { bytes: Uint8Array; warnings: string[]; pages: number };

type Attempt = { pdf: PDFDocument; fonts: EmbeddedTrueType[]; result: LayoutResult };

async function attempt(
  document: TavroDocument,
  files: PdfFontFiles,
  squeeze: number,
  moment: Date,
): Promise<Attempt> {
  const pdf = await PDFDocument.create({ updateMetadata: false });
  const regular = embedUnicodeTrueType(pdf, files.regular);
  const medium = embedUnicodeTrueType(pdf, files.medium);
  const semibold = embedUnicodeTrueType(pdf, files.semibold);
  pdf.setTitle(document.title, { showInWindowTitleBar: true });
  pdf.setAuthor("Tavro");
  pdf.setCreator("Tavro");
  pdf.setProducer("Tavro");
  pdf.setLanguage(documentLocale(document) === "de" ? "de-DE" : "en-US");
  pdf.setCreationDate(moment);
  pdf.setModificationDate(moment);
  const shaper = new Shaper({ regular, medium, semibold });
  const result = layoutPdf(pdf, shaper, document, squeeze);
  return { pdf, fonts: [regular, medium, semibold], result };
}

export async function writePdf(document: TavroDocument, files: PdfFontFiles): Promise<PdfFile> {
  const moment = new Date();
  let chosen = await attempt(document, files, 1, moment);
  for (const squeeze of [0.8, 0.62]) {
    const { result } = chosen;
    if (result.pages < 2 || result.lastFill > 0.2) break;
    if (result.gaps * (1 - squeeze) < result.lastHeight) continue;
    const tighter = await attempt(document, files, squeeze, moment);
    if (tighter.result.pages < result.pages) {
      chosen = tighter;
      break;
    }
  }
  for (const font of chosen.fonts) await font.finalize();
  const bytes = await chosen.pdf.save({ updateFieldAppearances: false });
  return { bytes, warnings: chosen.result.warnings, pages: chosen.result.pages };
}
