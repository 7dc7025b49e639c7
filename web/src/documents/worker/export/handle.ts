// Running one export request inside the worker.
import { localized, setLanguage } from "../../../i18n/language";
import { documentToMarkdown } from "../../markdown/write";
import { validateDocument } from "../../model/validate";
import { WorkbookSchema } from "../../model/workbook";
import { exportFileName } from "./fileName";
import {
  EXPORT_MESSAGES,
  ExportRequestSchema,
  type ExportFile,
  type ExportRequest,
  type TableExportRequest,
} from "./messages";

async function exportDocument(
  request: Extract<ExportRequest, { operation: "document-export" }>,
): Promise<ExportFile> {
  const document = validateDocument(request.document);
  switch (request.format) {
    case "md":
      return {
        name: exportFileName(document.title, "md"),
        bytes: new TextEncoder().encode(
          `${documentToMarkdown(document, { includeTitle: true })}\n`,
        ),
        mime: "text/markdown;charset=utf-8",
      };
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
        ...(file.warnings.length > 0 && { warnings: file.warnings }),
      };
    }
    case "docx": {
      const [{ writeDocx }, { loadWordFontFiles }] = await Promise.all([
        import("../../word/writeDocx"),
        import("../../word/fontFiles"),
      ]);
      const file = await writeDocx(document, await loadWordFontFiles());
      return { name: exportFileName(document.title, "docx"), bytes: file.bytes, mime: file.mime };
    }
    default:
      throw new Error(localized(EXPORT_MESSAGES.unsupportedFormat));
  }
}

async function exportTable(request: TableExportRequest): Promise<ExportFile> {
  const parsed = WorkbookSchema.safeParse(request.workbook);
  if (!parsed.success) throw new Error(localized(EXPORT_MESSAGES.invalidWorkbook));
  switch (request.format) {
    case "csv": {
      const { csvExport } = await import("../../tables/csvExport");
      return csvExport(parsed.data, request.options ?? {});
    }
    case "xlsx": {
      const { xlsxExport } = await import("../../tables/xlsxExport");
      return xlsxExport(parsed.data);
    }
    default:
      throw new Error(localized(EXPORT_MESSAGES.unsupportedTableFormat));
  }
}

/** Checks a raw worker message, sets the worker's language and runs the export it asks for. */
export async function handleExportRequest(message: unknown): Promise<ExportFile> {
  const operation = (message as { operation?: unknown } | null)?.operation;
  const parsed = ExportRequestSchema.safeParse(message);
  if (!parsed.success) {
    if (operation !== "document-export" && operation !== "table-export")
      throw new Error(localized(EXPORT_MESSAGES.unsupportedOperation));
    throw new Error(localized(EXPORT_MESSAGES.failed));
  }
  setLanguage(parsed.data.locale);
  return parsed.data.operation === "table-export"
    ? exportTable(parsed.data)
    : exportDocument(parsed.data);
}
