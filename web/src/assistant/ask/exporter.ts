// Turning a result document into a file of the asked format. The writers live with the
// document engine; the ask handler reaches them through this interface.
import { documentToMarkdown, type TavroDocument, type Workbook } from "../../documents";
import { resultFileName } from "../../documents/save/resultFileName";
import { tableWorkbookFromDocument } from "../../documents/tables/fromDocument";
import { exportDocument, exportTable } from "../../documents/worker/export/client";
import type { ExportFile } from "../../documents/worker/export/messages";
import { localized } from "../../i18n/language";
import type { ResultFormat } from "../formats";

export type { ExportFile };

export interface ResultExporter {
  exportDocument(
    document: TavroDocument,
    format: "md" | "docx" | "pdf",
    signal?: AbortSignal,
  ): Promise<ExportFile>;
  exportTable(
    workbook: Workbook,
    format: "xlsx" | "csv",
    sheetIndex: number,
    signal?: AbortSignal,
  ): Promise<ExportFile>;
  /** The document's tables as a workbook, or undefined when it has none. */
  tableWorkbook(document: TavroDocument): Workbook | undefined;
}

/** The document engine's writers, each run in the document worker. */
export const resultExporter: ResultExporter = {
  exportDocument: (document, format, signal) => exportDocument(document, format, signal),
  exportTable: (workbook, format, sheetIndex, signal) =>
    exportTable(workbook, format, sheetIndex, signal),
  tableWorkbook: (document) => tableWorkbookFromDocument(document),
};

export { resultFileName };

const NOT_YET = {
  de: "Dieses Format kann Tavro hier noch nicht schreiben.",
  en: "Tavro can't write this format here yet.",
};

/** Writes Markdown on the spot and nothing else: for tests that run without a worker. */
export const stubResultExporter: ResultExporter = {
  async exportDocument(document, format) {
    if (format !== "md") throw new Error(localized(NOT_YET));
    const text = `${documentToMarkdown(document, { includeTitle: true })}\n`;
    return {
      name: resultFileName(document.title, "md"),
      bytes: new TextEncoder().encode(text),
      mime: "text/markdown;charset=utf-8",
    };
  },
  async exportTable() {
    throw new Error(localized(NOT_YET));
  },
  tableWorkbook(document) {
    const table = document.blocks.find((block) => block.type === "table");
    if (table === undefined || table.type !== "table") return undefined;
    const row = (cells: readonly string[]) =>
      cells.map((value) =>
        value === "" ? { type: "empty" as const } : { type: "text" as const, value },
      );
    return {
      id: crypto.randomUUID(),
      name: document.title,
      sheets: [{ name: "Tabelle 1", rows: [row(table.headers), ...table.rows.map(row)] }],
      warnings: [],
    } as Workbook;
  },
};

export function isTableResult(format: ResultFormat): format is "xlsx" | "csv" {
  return format === "xlsx" || format === "csv";
}
