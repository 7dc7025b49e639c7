// A workbook as Markdown tables, when a spreadsheet source is turned into a document.
import type { Cell, Workbook } from "../model/workbook";

export function workbookToMarkdown(
  workbook: Workbook,
  cellText: (cell: Cell) => string,
  rowLimit = 400,
): string {
  const cell = (value: Cell | undefined) => {
    const text =
      value === undefined
        ? ""
        : cellText(value)
            .replace(/\|/g, "\\|")
            .replace(/\r\n|\r|\n/g, " ");
    return text === "" ? " " : text;
  };
  const row = (cells: string[]) => `| ${cells.join(" | ")} |`;
  return workbook.sheets
    .filter((sheet) => sheet.hidden !== true)
    .map((sheet) => {
      const width = Math.max(1, ...sheet.rows.map((entry) => entry.length));
      const padded = (entry: readonly Cell[]) =>
        Array.from({ length: width }, (_, index) => cell(entry[index]));
      const [header = [], ...body] = sheet.rows;
      return [
        `## ${sheet.name}`,
        row(padded(header)),
        `|${" --- |".repeat(width)}`,
        ...body.slice(0, rowLimit).map((entry) => row(padded(entry))),
      ].join("\n");
    })
    .join("\n\n");
}
