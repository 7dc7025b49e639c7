// What the sheet design needs to know about each column of a sheet's body rows.
import type { Cell, Sheet } from "../model/workbook";

export type ColumnFacts = {
  numeric: boolean;
  decimals: number;
  index: boolean;
  large: boolean;
  distinct: number;
};

/** The number a cell shows: its own, or the stored result of a formula. */
export function cellNumber(cell: Cell | undefined): number | undefined {
  if (cell?.type === "number") return cell.value;
  if (cell?.type === "formula" && cell.cached?.type === "number") return cell.cached.value;
  return undefined;
}

function decimalsOf(cell: Cell | undefined): number {
  const shown = cell?.type === "formula" ? cell.cached : cell;
  if (shown?.type !== "number") return 0;
  if (shown.decimals !== undefined) return shown.decimals;
  const text = String(shown.value);
  if (/e/i.test(text)) return 3;
  return text.split(".")[1]?.length ?? 0;
}

export function columnFacts(sheet: Sheet, columns: number): ColumnFacts[] {
  const body = sheet.rows.slice(1);
  return Array.from({ length: columns }, (_, column) => {
    const cells = body.map((row) => row[column]);
    const filled = cells.filter((cell) => cell !== undefined && cell.type !== "empty").length;
    const numbers = cells.map(cellNumber).filter((value) => value !== undefined);
    const numeric = numbers.length > 0 && numbers.length >= 0.6 * filled;
    return {
      numeric,
      decimals: Math.min(3, Math.max(0, ...cells.map(decimalsOf))),
      index:
        numeric && numbers.length > 2 && numbers.every((value, position) => value === position + 1),
      large: numbers.some((value) => Math.abs(value) >= 10_000),
      distinct: new Set(numbers).size,
    };
  });
}

/** The number format of a numeric column. */
export function numberFormat(facts: ColumnFacts): string {
  const base = facts.large ? "#,##0" : "0";
  return facts.decimals > 0 ? `${base}.${"0".repeat(facts.decimals)}` : base;
}
