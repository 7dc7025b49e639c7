// Reading a CSV text into a one-sheet workbook: the delimiter is voted on, quotes are read
// strictly, and cell texts become typed values.
import { currentLanguage, localized } from "../../i18n/language";
import type { Cell, Workbook } from "../model/workbook";
import { fail } from "./errors";
import { IMPORT_LIMITS } from "./limits";
import { TABLE_MESSAGES } from "./messages";
import {
  csvFileNotation,
  csvNumberReading,
  mixedNotationWarning,
  notationReading,
  readTable,
  type NumberReading,
  typeCellText,
} from "../numbers/cells";

export { identifierColumns, namesIdentifier } from "../numbers/cells";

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

/** The typed cell for one CSV cell text, on its own (columns are read as a whole by `readTable`). */
export function typeCsvValue(text: string, delimiter: CsvDelimiter): Cell {
  return typeCellText(text, csvNumberReading(delimiter));
}

const BLANKS = /^ +$/;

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
      // Blanks may stand between a delimiter and a quoted cell ("Rent, "1,200.50"").
      if (BLANKS.test(cell) && !closed) cell = "";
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
    // Blanks after a quoted cell belong to no cell.
    if (closed && char === " ") {
      at += 1;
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

// A first line that names the delimiter, as spreadsheet programs write it ("sep=;").
const SEPARATOR_LINE = /^\ufeff?sep=(.?)(?:\r\n|\n|\r|$)/i;

/** The delimiter a "sep=" first line names and the text after that line, or none. */
export function separatorLine(text: string): { delimiter: CsvDelimiter; rest: string } | undefined {
  const match = SEPARATOR_LINE.exec(text);
  if (match === null) return undefined;
  const named = match[1]!;
  if (!(DELIMITERS as readonly string[]).includes(named)) fail(TABLE_MESSAGES.csvSeparator);
  return { delimiter: named as CsvDelimiter, rest: text.slice(match[0].length) };
}

/** A CSV text as a workbook with one sheet of typed cells. */
export function readCsv(source: string, fileName: string): Workbook {
  const named = separatorLine(source);
  const text = named?.rest ?? source;
  const delimiter = named?.delimiter ?? detectDelimiter(text);
  const cells = splitCsv(text, delimiter);
  // The notation is decided once and kept, so that the file is written again in it. A tab file
  // names no language: its numbers tell how it writes them, else the student's language does.
  const notation = csvFileNotation(cells, delimiter, currentLanguage());
  // A tab file's slashed dates are read in the order of its notation's language.
  const reading: NumberReading =
    delimiter === "\t"
      ? { ...notationReading(notation), dayOrder: notation === "de" ? "dmy" : "mdy" }
      : csvNumberReading(delimiter);
  const table = readTable(cells, reading);
  return {
    id: crypto.randomUUID(),
    name: fileName === "" ? localized(TABLE_MESSAGES.csvTableName) : fileName,
    sheets: [{ name: localized(TABLE_MESSAGES.csvSheetName), rows: table.cells }],
    warnings: table.mixed.map((column) => localized(mixedNotationWarning(column))),
    delimiter,
    notation,
  };
}
