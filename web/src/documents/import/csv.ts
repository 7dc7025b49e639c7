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
// No leading "+": "+4915112345678" or "+1" is written that way on purpose and stays text.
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

/** The typed cell for one cell text, read with the given number conventions. */
export function typeCellText(text: string, reading: NumberReading): Cell {
  if (text === "") return { type: "empty", value: null };
  const lower = text.toLowerCase();
  if (lower === "true" || lower === "false") return { type: "boolean", value: lower === "true" };
  const date = typedDate(text);
  if (date !== undefined) return date;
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
  return typedNumber(numeric, grouped) ?? { type: "text", value: text };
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

/** Whether the separator in this cell cannot be a thousands group: "0.125", "2.5", "10.5". */
function cannotGroup(text: string, separator: "." | ","): boolean {
  const signed = text.replace(MINUS, "-");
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

/** Whether a column header names identifiers: PLZ, Matrikelnummer, ID, No., phone … */
export function namesIdentifier(header: string): boolean {
  const text = header.trim();
  return IDENTIFIER_HEADERS.some((pattern) => pattern.test(text));
}

// A sign that digits are an identifier, not a quantity: a leading zero ("01067") or a leading
// "+" before a phone number's digits ("+49 151 12345678").
const LEADING_ZERO = /^0\d/;
const INTERNATIONAL = /^\+\d(?:[\d \-/]*\d)?$/;
const PHONE_DIGITS = 7;

function identifierSign(cell: string): boolean {
  if (LEADING_ZERO.test(cell)) return true;
  return INTERNATIONAL.test(cell) && cell.replace(/\D/g, "").length >= PHONE_DIGITS;
}

/**
 * Columns of identifiers: the header names one, or a body cell (rows after the first) carries a
 * sign of one. Their cells stay text as written. How many digits a number has is no sign.
 */
export function identifierColumns(rows: readonly (readonly string[])[]): boolean[] {
  const width = Math.max(0, ...rows.map((row) => row.length));
  const header = rows[0] ?? [];
  const body = rows.slice(1);
  return Array.from(
    { length: width },
    (_, column) =>
      namesIdentifier(header[column] ?? "") ||
      body.some((row) => identifierSign((row[column] ?? "").trim())),
  );
}

/** Cell texts typed row by row with each column's reading, identifier columns kept as text. */
export function typeRows(
  rows: readonly (readonly string[])[],
  reading: NumberReading,
  type: (text: string, reading: NumberReading) => Cell = typeCellText,
): Cell[][] {
  const identifiers = identifierColumns(rows);
  const readings = columnReadings(rows, reading);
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
