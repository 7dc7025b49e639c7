// The export operations of the document worker: a result document as Markdown, Word or PDF,
// a workbook as XLSX or CSV. The writers are loaded on first use.
import { documentToMarkdown } from "../../markdown/write";
import { linkedCitations, unknownCitations } from "../../model/sections";
import { validateDocument } from "../../model/validate";
import { WorkbookSchema } from "../../model/workbook";
import type { z } from "zod";
import type { DocumentExportRequestSchema, TableExportRequestSchema } from "../protocol";
import { exportFileName } from "./fileName";
import {
  EXPORT_MESSAGES,
  ExportError,
  type ExportFile,
  linkedCitationWarning,
  unknownCitationWarning,
} from "./messages";

// The most warnings an export answers with (the page checks this limit); the first ones say it.
const MOST_WARNINGS = 20;

function fewerWarnings(file: ExportFile): ExportFile {
  return file.warnings === undefined || file.warnings.length <= MOST_WARNINGS
    ? file
    : { ...file, warnings: file.warnings.slice(0, MOST_WARNINGS) };
}

export type DocumentExportRequest = z.infer<typeof DocumentExportRequestSchema>;
export type TableExportRequest = z.infer<typeof TableExportRequestSchema>;

export async function exportDocumentFile(request: DocumentExportRequest): Promise<ExportFile> {
  const document = validateDocument(request.document);
  switch (request.format) {
    case "md": {
      // A marker the sources list has no entry for stays as written, as in PDF and Word, and
      // the file names it alike.
      const unknown = unknownCitations(document);
      const linked = linkedCitations(document);
      const warnings = [
        ...(unknown.length > 0 ? [unknownCitationWarning(unknown)] : []),
        ...(linked.length > 0 ? [linkedCitationWarning(linked)] : []),
      ];
      return {
        name: exportFileName(document.title, "md"),
        bytes: new TextEncoder().encode(
          `${documentToMarkdown(document, { includeTitle: true })}\n`,
        ),
        mime: "text/markdown;charset=utf-8",
        ...(warnings.length > 0 && { warnings }),
      };
    }
    case "pdf": {
      const [{ writePdf }, { loadPdfFontFiles }] = await Promise.all([
        import("../../pdf/writer/writePdf"),
        import("../../pdf/writer/fontFiles"),
      ]);
      const file = await writePdf(document, await loadPdfFontFiles());
      return {
        name: exportFileName(document.title, "pdf"),
        bytes: file.bytes,
        mime: "application/pdf",
        ...(file.warnings.length > 0 && { warnings: file.warnings.slice(0, MOST_WARNINGS) }),
      };
    }
    case "docx": {
      const [{ writeDocx }, { loadWordFontFiles }] = await Promise.all([
        import("../../word/writeDocx"),
        import("../../word/fontFiles"),
      ]);
      const file = await writeDocx(document, await loadWordFontFiles());
      return {
        name: exportFileName(document.title, "docx"),
        bytes: file.bytes,
        mime: file.mime,
        ...(file.warnings.length > 0 && { warnings: file.warnings.slice(0, MOST_WARNINGS) }),
      };
    }
    default:
      throw new ExportError(EXPORT_MESSAGES.unsupportedFormat);
  }
}

export async function exportTableFile(request: TableExportRequest): Promise<ExportFile> {
  const parsed = WorkbookSchema.safeParse(request.workbook);
  if (!parsed.success) throw new ExportError(EXPORT_MESSAGES.invalidWorkbook);
  switch (request.format) {
    case "csv": {
      const { csvExport } = await import("../../tables/csvExport");
      return fewerWarnings(csvExport(parsed.data, request.options ?? {}));
    }
    case "xlsx": {
      const { xlsxExport } = await import("../../tables/xlsxExport");
      return fewerWarnings(await xlsxExport(parsed.data));
    }
    default:
      throw new ExportError(EXPORT_MESSAGES.unsupportedTableFormat);
  }
}
