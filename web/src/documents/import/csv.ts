// Reading a CSV text into a one-sheet workbook: the delimiter is voted on, quotes are read
// strictly, and cell texts become typed values.
import { localized } from "../../i18n/language";
import type { Cell, Workbook } from "../model/workbook";
import { fail } from "./errors";
import { IMPORT_LIMITS } from "./limits";
import { TABLE_MESSAGES } from "./messages";

export type CsvDelimiter = "," | ";" | "\t";
const DELIMITERS: readonly CsvDelimiter[] = [",", ";", "\t"];
const VOTE_CHARACTERS = 8_192;

/** The delimiter seen most often outside quotes at the start of the text; "," wins ties. */
export function detectDelimiter(text: string): CsvDelimiter {
  const counts = new Map<string, number>();
  let quoted = false;
  const end = Math.min(text.length, VOTE_CHARACTERS);
  for (let at = 0; at < end; at += 1) {
    const char = text[at]!;
    if (char === '"') quoted = !quoted;
    else if (!quoted) counts.set(char, (counts.get(char) ?? 0) + 1);
  }
  let best: CsvDelimiter = ",";
  for (const delimiter of DELIMITERS) {
    if ((counts.get(delimiter) ?? 0) > (counts.get(best) ?? 0)) best = delimiter;
  }
  return best;
}

// A date, or a date and time that names UTC: with a time but no "Z" the moment would depend
// on the reader's time zone, so such a cell stays text.
const DATE = /^(\d{4}-\d{2}-\d{2})(?:T\d{2}:\d{2}:\d{2}(?:\.\d+)?Z)?$/;
// A leading "+" is read by `shapedNumber`, which keeps it.
const NUMBER = /^-?(?:0|[1-9]\d*)(?:\.\d+)?(?:[eE][+-]?\d+)?$/;
const DECIMAL_COMMA = /^(-?\d+),(\d+(?:[eE][+-]?\d+)?)$/;
// "1.000", "1.234.567" or "1.234,5": dots that group thousands, as German texts write them.
const DOT_GROUPED = /^-?[1-9]\d{0,2}(?:\.\d{3})+(?:,\d+)?$/;
// "35,000" or "1,234.50": commas that group thousands, as English texts write them.
const COMMA_GROUPED = /^-?[1-9]\d{0,2}(?:,\d{3})+(?:\.\d+)?$/;
// One separator between digits: a decimal point or comma, or a thousands group.
const ONE_SEPARATOR = { ".": /^-?\d+\.\d+(?:[eE][+-]?\d+)?$/, ",": /^-?\d+,\d+(?:[eE][+-]?\d+)?$/ };
// The typographic minus that word processors and the assistant write.
const MINUS = /^\u2212(?=\d)/;
const MOST_DIGITS = 15;

function typedDate(text: string): Cell | undefined {
  const match = DATE.exec(text);
  if (match === null) return undefined;
  const moment = new Date(match[0].length === 10 ? `${match[0]}T00:00:00Z` : match[0]);
  if (Number.isNaN(moment.getTime())) return undefined;
  const iso = moment.toISOString();
  return iso.startsWith(match[1]!) ? { type: "date", value: iso } : undefined;
}

/** A number with the way it was written: its decimals, e-notation and thousands groups. */
function typedNumber(text: string, grouped: boolean): Cell | undefined {
  if (!NUMBER.test(text)) return undefined;
  const [mantissa = "", exponent] = text.split(/[eE]/);
  const digits = mantissa.replace(/\D/g, "").length;
  const value = Number(text);
  if (!Number.isFinite(value) || digits > MOST_DIGITS) return undefined;
  const decimals = mantissa.split(".")[1]?.length ?? 0;
  return {
    type: "number",
    value,
    ...(decimals > 0 && { decimals }),
    ...(exponent !== undefined && { scientific: true }),
    ...(grouped && { grouped: true }),
  };
}

export type NumberReading = {
  /** "1,5" is one and a half. */
  decimalComma: boolean;
  /** "1.000" is a thousand, not one. */
  dotGroups: boolean;
  /** "35,000" is thirty-five thousand; a comma that cannot group is read as `decimalComma` says. */
  commaGroups?: boolean;
};

type NumberCell = Extract<Cell, { type: "number" }>;

/** A number written with digits, separators, a minus and an exponent only. */
function plainNumber(text: string, reading: NumberReading): NumberCell | undefined {
  const signed = text.replace(MINUS, "-");
  let numeric = signed;
  let grouped = false;
  if (reading.dotGroups && DOT_GROUPED.test(signed)) {
    grouped = true;
    numeric = signed.replace(/\./g, "");
  } else if (reading.commaGroups === true && COMMA_GROUPED.test(signed)) {
    grouped = true;
    numeric = signed.replace(/,/g, "");
  }
  if (reading.decimalComma) numeric = numeric.replace(DECIMAL_COMMA, "$1.$2");
  const number = typedNumber(numeric, grouped);
  return number?.type === "number" ? number : undefined;
}

// The signs a number may be written with besides its digits: a currency sign before or after it
// ("€ 12", "$1,234.50", "1.234,50 €") or a percent sign after it ("12,5 %"), each with or
// without a space.
const PREFIX = /^[€$£][ \u00a0\u202f]?(?=\d)/;
const SUFFIX = /(?<=\d)[ \u00a0\u202f]?[€$£%]$/;
const MINUS_BEFORE_CURRENCY = /^[-\u2212](?=[€$£])/;
const BARE_DIGITS = /^\d+$/;
const PHONE_DIGITS = 7;

/**
 * A number written with a sign that is no minus: a leading "+" ("+1,5"), a negative in
 * parentheses ("(1.234)"), a currency or percent sign ("-$3", "12,5 %"). A percentage is held as
 * its fraction. "+" before seven or more bare digits is a phone number and no number.
 */
function shapedNumber(text: string, reading: NumberReading): NumberCell | undefined {
  let rest = text;
  const parentheses = rest.length > 2 && rest.startsWith("(") && rest.endsWith(")");
  if (parentheses) rest = rest.slice(1, -1);
  let sign: "" | "+" | "-" = "";
  if (!parentheses && rest.startsWith("+")) sign = "+";
  else if (!parentheses && MINUS_BEFORE_CURRENCY.test(rest)) sign = "-";
  if (sign !== "") rest = rest.slice(1);
  const prefix = PREFIX.exec(rest)?.[0] ?? "";
  const suffix = prefix === "" ? (SUFFIX.exec(rest)?.[0] ?? "") : "";
  rest = rest.slice(prefix.length, rest.length - suffix.length);
  if (!parentheses && sign === "" && prefix === "" && suffix === "") return undefined;
  // The sign is written once, before the digits.
  if ((parentheses || sign !== "") && !/^\d/.test(rest)) return undefined;
  if (sign === "+" && prefix === "" && suffix === "" && BARE_DIGITS.test(rest)) {
    if (rest.length >= PHONE_DIGITS) return undefined;
  }
  const number = plainNumber(rest, reading);
  if (number === undefined || number.scientific === true) return undefined;
  const percent = suffix.endsWith("%");
  let value = sign === "-" || parentheses ? -number.value : number.value;
  // The fraction without the binary noise of the division: 12.3 % is 0.123.
  if (percent) value = Number((value / 100).toPrecision(MOST_DIGITS));
  return {
    ...number,
    value: value === 0 ? 0 : value,
    ...(sign === "+" && { plus: true }),
    ...(parentheses && { parentheses: true }),
    ...(percent && { percent: true }),
    ...(prefix !== "" && { prefix }),
    ...(suffix !== "" && { suffix }),
    written: text,
  };
}

/** The typed cell for one cell text, read with the given number conventions. */
export function typeCellText(text: string, reading: NumberReading): Cell {
  if (text === "") return { type: "empty", value: null };
  const lower = text.toLowerCase();
  if (lower === "true" || lower === "false") return { type: "boolean", value: lower === "true" };
  const date = typedDate(text);
  if (date !== undefined) return date;
  return plainNumber(text, reading) ?? shapedNumber(text, reading) ?? { type: "text", value: text };
}

/** How a CSV file with this delimiter writes its numbers. */
export function csvNumberReading(delimiter: CsvDelimiter): NumberReading {
  // A ";"-separated file is German, as the CSV export writes one: decimal comma, thousands dots.
  if (delimiter === ";") return { decimalComma: true, dotGroups: true };
  // A ","-separated file is English: decimal point, and commas grouping in quoted cells.
  if (delimiter === ",") return { decimalComma: false, dotGroups: false, commaGroups: true };
  return { decimalComma: false, dotGroups: false };
}

/** The typed cell for one CSV cell text, on its own (columns are read as a whole by `typeRows`). */
export function typeCsvValue(text: string, delimiter: CsvDelimiter): Cell {
  return typeCellText(text, csvNumberReading(delimiter));
}

/** The digits of a number without its parentheses, "+", currency or percent sign. */
function numberCore(text: string): string {
  return text
    .replace(/^\((.*)\)$/, "$1")
    .replace(/^\+/, "")
    .replace(/^([-\u2212]?)[€$£][ \u00a0\u202f]?/, "$1")
    .replace(SUFFIX, "");
}

/** Whether the separator in this cell cannot be a thousands group: "0.125", "2.5", "10.5". */
function cannotGroup(text: string, separator: "." | ","): boolean {
  const signed = numberCore(text).replace(MINUS, "-");
  const grouped = separator === "." ? DOT_GROUPED : COMMA_GROUPED;
  return ONE_SEPARATOR[separator].test(signed) && !grouped.test(signed);
}

/**
 * The reading of each column: a column in which any cell's separator cannot group thousands
 * reads that separator as a decimal point in all its cells, so that "0.125" and "1.250" in one
 * column are both below two rather than one of them a thousand times larger.
 */
export function columnReadings(
  rows: readonly (readonly string[])[],
  reading: NumberReading,
): NumberReading[] {
  const width = Math.max(0, ...rows.map((row) => row.length));
  const body = rows.slice(1);
  return Array.from({ length: width }, (_, column) => {
    const cells = body.map((row) => row[column] ?? "");
    const dots = reading.dotGroups && cells.some((cell) => cannotGroup(cell, "."));
    const commas = reading.commaGroups === true && cells.some((cell) => cannotGroup(cell, ","));
    return {
      ...reading,
      ...(dots && { dotGroups: false }),
      ...(commas && { commaGroups: false }),
    };
  });
}

// Headers that name identifiers: postcodes, student and customer numbers, book and account
// numbers, phone numbers. "Number of …" counts something and is no identifier.
const IDENTIFIER_HEADERS = [
  /(?<![\p{L}\p{N}])(?:ids?|plz|isbn|issn|iban|bic|ean|gtin|zip|postcode|telefon|tel|phone|telephone|handy|fax)(?![\p{L}\p{N}])/iu,
  /(?:nummern?|postleitzahl(?:en)?)(?!\p{L})/iu,
  /nr(?![\p{L}\p{N}])/iu,
  /(?<![\p{L}\p{N}])no\.|^no$/iu,
  /(?<![\p{L}\p{N}])postal code(?!\p{L})/iu,
  /(?<![\p{L}\p{N}])number(?!\p{L})(?!\s+of(?!\p{L}))/iu,
];
// Headers of counts, whatever else they name: "No. of students", "Anzahl Tel.", "Total number".
const COUNT_HEADER = /(?<![\p{L}\p{N}])(?:(?:no|number)\.?\s+of(?!\p{L})|total)|anzahl/iu;

/** Whether a column header names identifiers: PLZ, Matrikelnummer, ID, No., phone … */
export function namesIdentifier(header: string): boolean {
  const text = header.trim();
  return !COUNT_HEADER.test(text) && IDENTIFIER_HEADERS.some((pattern) => pattern.test(text));
}

// A sign that digits are an identifier, not a quantity: a leading zero ("01067") or a leading
// "+" before a phone number's digits ("+49 151 12345678").
const LEADING_ZERO = /^0\d/;
const INTERNATIONAL = /^\+\d(?:[\d \-/]*\d)?$/;
const CODE_DIGITS = 4;

function identifierSign(cell: string): boolean {
  if (LEADING_ZERO.test(cell)) return true;
  return INTERNATIONAL.test(cell) && cell.replace(/\D/g, "").length >= PHONE_DIGITS;
}

/**
 * Whether every value of a column reads as a code rather than an amount: four digits or more,
 * a leading zero or "+", letters or hyphens ("10115", "4123456", "978-3-16-148410-0"); a value
 * with decimals never does ("2,5" hours under "Phone use"). A running number 1, 2 … 10 under
 * "Nr." is no code.
 */
function looksLikeCodes(cells: readonly string[], reading: NumberReading): boolean {
  const values = cells.map((cell) => cell.trim()).filter((cell) => cell !== "");
  return (
    values.length > 0 &&
    values.every((value) => {
      const typed = typeCellText(value, reading);
      if (typed.type === "number" && (typed.decimals ?? 0) > 0) return false;
      return (
        value.replace(/\D/g, "").length >= CODE_DIGITS ||
        LEADING_ZERO.test(value) ||
        value.startsWith("+") ||
        // Letters, or a hyphen between parts ("978-3-16"); a leading one is a minus.
        /\p{L}|[^\s-]-/u.test(value)
      );
    })
  );
}

const NO_SEPARATORS: NumberReading = { decimalComma: false, dotGroups: false };

/**
 * Columns of identifiers: the header names one and the values look like codes, or a body cell
 * (rows after the first) carries a sign of one. Their cells stay text as written. How many
 * digits a number has is no sign on its own.
 */
export function identifierColumns(
  rows: readonly (readonly string[])[],
  readings: readonly NumberReading[] = [],
): boolean[] {
  const width = Math.max(0, ...rows.map((row) => row.length));
  const header = rows[0] ?? [];
  const body = rows.slice(1);
  return Array.from({ length: width }, (_, column) => {
    const cells = body.map((row) => row[column] ?? "");
    return (
      (namesIdentifier(header[column] ?? "") &&
        looksLikeCodes(cells, readings[column] ?? NO_SEPARATORS)) ||
      cells.some((cell) => identifierSign(cell.trim()))
    );
  });
}

/** Cell texts typed row by row with each column's reading, identifier columns kept as text. */
export function typeRows(
  rows: readonly (readonly string[])[],
  reading: NumberReading,
  type: (text: string, reading: NumberReading) => Cell = typeCellText,
): Cell[][] {
  const readings = columnReadings(rows, reading);
  const identifiers = identifierColumns(rows, readings);
  return rows.map((row, index) =>
    row.map((text, column) =>
      index > 0 && identifiers[column] === true && text !== ""
        ? { type: "text", value: text }
        : type(text, readings[column] ?? reading),
    ),
  );
}

/** The rows of a CSV text as cell texts, each row filled to the longest. */
export function splitCsv(text: string, delimiter: CsvDelimiter): string[][] {
  const rows: string[][] = [];
  let row: string[] = [];
  let cell = "";
  let cells = 0;
  let at = 0;
  // Set after a closing quote: only a delimiter or a line end may follow.
  let closed = false;

  const endCell = () => {
    row.push(cell);
    cell = "";
    closed = false;
    cells += 1;
    if (row.length > IMPORT_LIMITS.tableColumns || cells > IMPORT_LIMITS.tableCells) {
      fail(TABLE_MESSAGES.cellsOrColumns);
    }
  };
  const endRow = () => {
    endCell();
    rows.push(row);
    row = [];
    if (rows.length > IMPORT_LIMITS.tableRows) fail(TABLE_MESSAGES.rows);
  };

  while (at < text.length) {
    const char = text[at]!;
    if (char === '"') {
      if (cell !== "" || closed) fail(TABLE_MESSAGES.csvQuote);
      // Read the quoted text up to its closing quote.
      at += 1;
      let value = "";
      for (;;) {
        const next = text.indexOf('"', at);
        if (next < 0) fail(TABLE_MESSAGES.csvUnclosed);
        value += text.slice(at, next);
        if (text[next + 1] === '"') {
          value += '"';
          at = next + 2;
          continue;
        }
        at = next + 1;
        break;
      }
      cell = value;
      closed = true;
      continue;
    }
    if (char === delimiter) {
      endCell();
      at += 1;
      continue;
    }
    if (char === "\n" || char === "\r") {
      endRow();
      at += char === "\r" && text[at + 1] === "\n" ? 2 : 1;
      continue;
    }
    if (closed) fail(TABLE_MESSAGES.csvDelimiter);
    cell += char;
    at += 1;
  }
  // A last line without a line end counts when it has content; an empty text is one empty cell.
  if (row.length > 0 || cell !== "" || closed || rows.length === 0) endRow();

  const width = Math.max(...rows.map((cells) => cells.length));
  for (const cells of rows) while (cells.length < width) cells.push("");
  return rows;
}

/** A CSV text as a workbook with one sheet of typed cells. */
export function readCsv(text: string, fileName: string): Workbook {
  const delimiter = detectDelimiter(text);
  const rows = typeRows(splitCsv(text, delimiter), csvNumberReading(delimiter));
  return {
    id: crypto.randomUUID(),
    name: fileName === "" ? localized(TABLE_MESSAGES.csvTableName) : fileName,
    sheets: [{ name: localized(TABLE_MESSAGES.csvSheetName), rows }],
    warnings: [],
    delimiter,
  };
}
