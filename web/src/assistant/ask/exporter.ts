// Turning a result document into a file of the asked format. The writers live with the
// document engine; the ask handler reaches them through this interface.
import { documentToMarkdown, type TavroDocument, type Workbook } from "../../documents";
import { localized } from "../../i18n/language";
import type { ResultFormat } from "../formats";

export type ExportFile = { name: string; bytes: Uint8Array; mime: string; warnings?: string[] };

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

// Characters no file name may hold, and the control characters.
// eslint-disable-next-line no-control-regex
const UNSAFE_IN_NAMES = /[\\/:*?<>|"\u0000-\u001f]/g;

/** The file name for a result: unsafe characters become blanks, at most 80 characters. */
export function resultFileName(title: string, format: string): string {
  const cleaned = title.replace(UNSAFE_IN_NAMES, " ").replace(/\s+/g, " ").trim();
  const cut = Array.from(cleaned).slice(0, 80).join("").trim();
  const name = cut === "" ? localized({ de: "Tavro-Ergebnis", en: "Tavro result" }) : cut;
  return `${name}.${format}`;
}

const NOT_YET = {
  de: "Dieses Format kann Tavro hier noch nicht schreiben.",
  en: "Tavro can't write this format here yet.",
};

/** Markdown is written here; the other writers are not part of the page yet. */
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
