// What the sheet design needs to know about each column of a sheet's body rows.
import type { Cell, Sheet } from "../model/workbook";

export type ColumnFacts = {
  numeric: boolean;
  decimals: number;
  index: boolean;
  distinct: number;
};

/** The number a cell shows: its own, or the stored result of a formula. */
export function cellNumber(cell: Cell | undefined): number | undefined {
  if (cell?.type === "number") return cell.value;
  if (cell?.type === "formula" && cell.cached?.type === "number") return cell.cached.value;
  return undefined;
}

/** The number a cell shows with what is known of how it was written. */
function shownNumber(cell: Cell | undefined): Extract<Cell, { type: "number" }> | undefined {
  const shown = cell?.type === "formula" ? cell.cached : cell;
  return shown?.type === "number" ? shown : undefined;
}

// Digits beyond these are the binary fraction's noise ("0.30000000000000004"), not writing.
const SIGNIFICANT = 15;

/** Whether the number is shown in e-notation: written so, or too small or large otherwise. */
function isScientific(number: Extract<Cell, { type: "number" }>): boolean {
  if (number.scientific !== undefined) return number.scientific;
  if (number.written !== undefined) return false;
  return /e/i.test(String(Number(number.value.toPrecision(SIGNIFICANT))));
}

/** The decimal places of the number as written; of the mantissa in e-notation. */
export function writtenDecimals(number: Extract<Cell, { type: "number" }>): number {
  if (number.decimals !== undefined) return number.decimals;
  // A percentage's value has two more places than were written.
  if (number.scientific === true || number.written !== undefined) return 0;
  const text = String(Number(number.value.toPrecision(SIGNIFICANT)));
  const mantissa = text.split(/e/i)[0]!;
  return mantissa.split(".")[1]?.length ?? 0;
}

export function columnFacts(sheet: Sheet, columns: number): ColumnFacts[] {
  const body = sheet.rows.slice(1);
  return Array.from({ length: columns }, (_, column) => {
    const cells = body.map((row) => row[column]);
    const filled = cells.filter((cell) => cell !== undefined && cell.type !== "empty").length;
    const numbers = cells.map(cellNumber).filter((value) => value !== undefined);
    const numeric = numbers.length > 0 && numbers.length >= 0.6 * filled;
    // E-notation has its own mantissa, and a number written with a sign or symbol ("+1,5",
    // "12,5 %") shows as written: neither widens nor narrows the other numbers.
    const plain = cells
      .map(shownNumber)
      .filter(
        (number) => number !== undefined && !isScientific(number) && number.written === undefined,
      );
    return {
      numeric,
      decimals: Math.min(3, Math.max(0, ...plain.map((number) => writtenDecimals(number!)))),
      index:
        numeric && numbers.length > 2 && numbers.every((value, position) => value === position + 1),
      distinct: new Set(numbers).size,
    };
  });
}

/** Literal text in a number format; a percent sign stays the sign that scales by a hundred. */
function literal(text: string | undefined): string {
  if (text === undefined || text === "") return "";
  return text
    .split(/(%)/)
    .map((part) => (part === "%" || part === "" ? part : `"${part.replace(/"/g, "")}"`))
    .join("");
}

/**
 * The number format of one number cell: at least the decimals it was written with (the column
 * may add more, never fewer), e-notation kept, and thousands separators only where the number
 * was written with them. A number written with a sign or symbol shows exactly as written:
 * "+1,5", "(1.234)", "12,5 %", "1.234,50 €", "-$3". A zero written "0" stays "0" in a column of
 * decimals.
 */
export function numberFormat(cell: Cell | undefined, facts?: ColumnFacts): string | undefined {
  const number = shownNumber(cell);
  if (number === undefined) return undefined;
  // A duration or time of day keeps its time format: "[h]:mm" sums to 93:00, not to a date.
  if (number.time !== undefined) return number.time;
  const own = writtenDecimals(number);
  if (isScientific(number)) return `0${own > 0 ? `.${"0".repeat(own)}` : ""}E+00`;
  const shaped = number.written !== undefined;
  const decimals = shaped ? own : Math.max(own, facts?.decimals ?? 0);
  const base = number.grouped === true ? "#,##0" : "0";
  const digits = decimals > 0 ? `${base}.${"0".repeat(decimals)}` : base;
  const positive = `${literal(number.prefix)}${digits}${literal(number.suffix)}`;
  if (number.plus === true) return `+${positive};-${positive};+${positive}`;
  if (number.parentheses === true) return `${positive};(${positive})`;
  // A minus where it was written: after the currency sign ("€ -12,00") or after the amount, as
  // a bank writes it ("1.234,56-").
  const written = number.written?.trim();
  if (written !== undefined && number.value < 0) {
    if (/[-\u2212]$/.test(written)) return `${positive};${digits}-${literal(number.suffix)}`;
    if (number.prefix !== undefined && written.startsWith(number.prefix.trim())) {
      return `${positive};${literal(number.prefix)}-${digits}${literal(number.suffix)}`;
    }
  }
  if (number.minusAfterPrefix === true && number.prefix !== undefined) {
    return `${positive};${literal(number.prefix)}-${digits}${literal(number.suffix)}`;
  }
  // A statistic in parentheses ("(0,23)") is a positive number that shows its parentheses.
  if (number.inParentheses === true) return `(${positive});-(${positive})`;
  // Spelled out in two sections: as "0%" the format is the built-in one, which a spreadsheet
  // program shows in its own language's style ("-3 %" in German).
  if (number.percent === true) return `${positive};-${positive}`;
  if (!shaped && number.value === 0 && own === 0 && decimals > 0) {
    return `${positive};-${positive};0`;
  }
  return positive;
}
