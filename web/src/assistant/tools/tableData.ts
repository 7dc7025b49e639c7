// A spreadsheet sheet read as the table tool sees it: a header when there is one, column
// names, rows with content, and each cell as a number or a display text.
import type { Cell, Sheet } from "../../documents";
import { shownNumberText } from "../../documents/numbers/cells";
import { shownDateText } from "../../documents/numbers/dates";
import { currentLanguage } from "../../i18n/language";
import { formatNumber } from "../../i18n/format";
import { cutText, lowerDe } from "../text";

export type TableCell = { number?: number; display: string };

export type TableView = {
  names: string[];
  letters: string[];
  rows: TableCell[][];
};

/** "A" … "Z", "AA", … for a zero-based column index. */
export function columnLetter(index: number): string {
  let letters = "";
  for (let rest = index + 1; rest > 0; rest = Math.floor((rest - 1) / 26)) {
    letters = String.fromCharCode(65 + ((rest - 1) % 26)) + letters;
  }
  return letters;
}

/** Whether a number shows more than its digits: a sign, a currency, a percent or a time. */
function shaped(cell: Extract<Cell, { type: "number" }>): boolean {
  return [
    cell.written,
    cell.prefix,
    cell.suffix,
    cell.percent,
    cell.parentheses,
    cell.inParentheses,
    cell.plus,
    cell.minusAfterPrefix,
  ].some((part) => part !== undefined);
}

function readCell(cell: Cell | undefined): TableCell {
  const value = cell?.type === "formula" ? cell.cached : cell;
  if (value === undefined) return { display: "" };
  switch (value.type) {
    case "empty":
      return { display: "" };
    case "number":
      // An amount as its sheet shows it ("€ -12,00", "37:30"); a plain number as its digits.
      return {
        number: value.value,
        display: shaped(value) ? shownNumberText(value, currentLanguage()) : String(value.value),
      };
    case "boolean":
      return { display: value.value ? "TRUE" : "FALSE" };
    case "date":
      return { display: shownDateText(value, currentLanguage()) };
    default:
      return { display: value.value };
  }
}

function isTextOrEmpty(cell: Cell | undefined): boolean {
  const value = cell?.type === "formula" ? cell.cached : cell;
  return value === undefined || value.type === "empty" || value.type === "text";
}

export function readSheet(sheet: Sheet): TableView {
  const width = Math.max(0, ...sheet.rows.map((row) => row.length));
  const cells = sheet.rows.map((row) => Array.from({ length: width }, (_, i) => readCell(row[i])));
  const first = sheet.rows[0] ?? [];
  const firstCells = cells[0] ?? [];
  const hasHeader =
    firstCells.some((cell) => cell.display !== "") &&
    first.every((cell) => isTextOrEmpty(cell)) &&
    cells
      .slice(1)
      .some((row) => row.some((cell) => cell.number !== undefined || cell.display !== ""));
  const letters = Array.from({ length: width }, (_, i) => columnLetter(i));
  const names = letters.map((letter, i) => {
    const header = hasHeader ? (firstCells[i]?.display ?? "") : "";
    return header.trim() === "" ? letter : header;
  });
  const rows = cells
    .slice(hasHeader ? 1 : 0)
    .filter((row) => row.some((cell) => cell.display !== ""));
  return { names, letters, rows };
}

/** Index of the column named by the argument: name, then letter, then a name containing it. */
export function findColumn(view: TableView, argument: string): number | undefined {
  const wanted = lowerDe(argument.trim());
  if (wanted === "") return undefined;
  const byName = view.names.findIndex((name) => lowerDe(name) === wanted);
  if (byName !== -1) return byName;
  const byLetter = view.letters.indexOf(argument.trim().toUpperCase());
  if (byLetter !== -1) return byLetter;
  const containing = view.names.findIndex((name) => lowerDe(name).includes(wanted));
  return containing === -1 ? undefined : containing;
}

export type Statistics = {
  count: number;
  sum: number;
  mean: number;
  median: number;
  min: number;
  max: number;
};

/** Statistics of the numbers; everything but the count is NaN when there are none. */
export function statistics(numbers: readonly number[]): Statistics {
  if (numbers.length === 0) {
    return { count: 0, sum: NaN, mean: NaN, median: NaN, min: NaN, max: NaN };
  }
  const sorted = [...numbers].sort((a, b) => a - b);
  const sum = sorted.reduce((total, value) => total + value, 0);
  const middle = Math.floor(sorted.length / 2);
  const median =
    sorted.length % 2 === 1 ? sorted[middle]! : (sorted[middle - 1]! + sorted[middle]!) / 2;
  return {
    count: sorted.length,
    sum,
    mean: sum / sorted.length,
    median,
    min: sorted[0]!,
    max: sorted[sorted.length - 1]!,
  };
}

/** 12 significant digits; the locale form (up to 6 decimals) follows when it reads differently. */
export function showNumber(value: number): string {
  const rounded = Number(value.toPrecision(12));
  const plain = String(rounded);
  const local = formatNumber(rounded, { maximumFractionDigits: 6 });
  return local === plain ? plain : `${plain} (${local})`;
}

/** A Markdown table cell: pipes escaped, line breaks as blanks, at most 120 characters. */
export function markdownCell(text: string): string {
  const flat = cutText(text.replace(/\r?\n|\r/g, " "), 120);
  const escaped = flat.replace(/\|/g, "\\|");
  return escaped === "" ? " " : escaped;
}

export function markdownTable(
  headers: readonly string[],
  align: readonly string[],
  rows: readonly (readonly string[])[],
): string {
  const line = (cells: readonly string[]) => `| ${cells.map(markdownCell).join(" | ")} |`;
  return [line(headers), `| ${align.join(" | ")} |`, ...rows.map(line)].join("\n");
}
