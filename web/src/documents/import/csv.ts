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
const NUMBER = /^[+-]?(?:0|[1-9]\d*)(?:\.\d+)?(?:[eE][+-]?\d+)?$/;
const DECIMAL_COMMA = /^([+-]?\d+),(\d+(?:[eE][+-]?\d+)?)$/;
const MOST_DIGITS = 15;

function typedDate(text: string): Cell | undefined {
  const match = DATE.exec(text);
  if (match === null) return undefined;
  const moment = new Date(match[0].length === 10 ? `${match[0]}T00:00:00Z` : match[0]);
  if (Number.isNaN(moment.getTime())) return undefined;
  const iso = moment.toISOString();
  return iso.startsWith(match[1]!) ? { type: "date", value: iso } : undefined;
}

function typedNumber(text: string): Cell | undefined {
  if (!NUMBER.test(text)) return undefined;
  const digits = text.replace(/[eE].*$/, "").replace(/\D/g, "").length;
  const value = Number(text);
  if (!Number.isFinite(value) || digits > MOST_DIGITS) return undefined;
  return { type: "number", value };
}

/** The typed cell for one CSV cell text. */
export function typeCsvValue(text: string, delimiter: CsvDelimiter): Cell {
  if (text === "") return { type: "empty", value: null };
  const lower = text.toLowerCase();
  if (lower === "true" || lower === "false") return { type: "boolean", value: lower === "true" };
  const date = typedDate(text);
  if (date !== undefined) return date;
  const numeric = delimiter === ";" ? text.replace(DECIMAL_COMMA, "$1.$2") : text;
  return typedNumber(numeric) ?? { type: "text", value: text };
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
  const rows = splitCsv(text, delimiter).map((cells) =>
    cells.map((cell) => typeCsvValue(cell, delimiter)),
  );
  return {
    id: crypto.randomUUID(),
    name: fileName === "" ? localized(TABLE_MESSAGES.csvTableName) : fileName,
    sheets: [{ name: localized(TABLE_MESSAGES.csvSheetName), rows }],
    warnings: [],
    delimiter,
  };
}
