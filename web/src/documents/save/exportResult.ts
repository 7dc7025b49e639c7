// A result document as a file of the asked format. A table format needs a table: without one
// the result becomes a Word file and the student is told why.
import { localized } from "../../i18n/language";
import type { TavroDocument } from "../model/schema";
import { tableWorkbookFromDocument } from "../tables/fromDocument";
import { exportDocument, exportTable } from "../worker/export/client";
import type { ExportFile } from "../worker/export/messages";
import { SAVE_TEXTS } from "./texts";

export type ResultFileFormat = "pdf" | "docx" | "md" | "xlsx" | "csv";

export type ExportedResult = { file: ExportFile; warnings: string[] };

export async function exportResult(
  document: TavroDocument,
  format: ResultFileFormat,
  signal?: AbortSignal,
): Promise<ExportedResult> {
  if (format === "xlsx" || format === "csv") {
    const workbook = tableWorkbookFromDocument(document);
    if (workbook === undefined) {
      const file = await exportDocument(document, "docx", signal);
      return { file, warnings: [localized(SAVE_TEXTS.noTable), ...(file.warnings ?? [])] };
    }
    const file = await exportTable(workbook, format, 0, signal);
    return { file, warnings: file.warnings ?? [] };
  }
  const file = await exportDocument(document, format, signal);
  return { file, warnings: file.warnings ?? [] };
}
