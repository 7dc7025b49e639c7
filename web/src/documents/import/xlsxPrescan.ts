// A look at the raw XML of a spreadsheet before the spreadsheet library loads it: the library
// builds every declared row, column and merge in memory, so what a file declares is bounded
// here first.
import { fail } from "./errors";
import { IMPORT_LIMITS } from "./limits";
import { TABLE_MESSAGES } from "./messages";

const WORKSHEET_PART = /^xl\/worksheets\/[^/]+\.xml$/i;
const SHARED_STRINGS_PART = /^xl\/sharedStrings\.xml$/i;
const P = "(?:[\\w.-]+:)?"; // an optional namespace prefix

const utf8 = new TextDecoder("utf-8");

const NAMED: Readonly<Record<string, string>> = {
  amp: "&",
  lt: "<",
  gt: ">",
  quot: '"',
  apos: "'",
  nbsp: "\u00a0",
};

/** An attribute value with numeric and the six named references decoded. */
function decodeAttribute(value: string): string {
  return value.replace(/&(#[xX][0-9a-fA-F]+|#\d+|[a-zA-Z]+);/g, (whole, body: string) => {
    if (body.startsWith("#")) {
      const hex = body[1] === "x" || body[1] === "X";
      const code = hex ? parseInt(body.slice(2), 16) : Number(body.slice(1));
      return code > 0 && code <= 0x10ffff ? String.fromCodePoint(code) : "";
    }
    return NAMED[body] ?? whole;
  });
}

/** Values of one attribute on every element of one name. */
function* attributeValues(xml: string, element: string, attribute: string): Generator<string> {
  const pattern = new RegExp(`<${P}${element}\\b([^>]*)>`, "g");
  const inner = new RegExp(`(?:^|\\s)${attribute}\\s*=\\s*(?:"([^"]*)"|'([^']*)')`);
  for (const match of xml.matchAll(pattern)) {
    const found = inner.exec(match[1] ?? "");
    if (found !== null) yield decodeAttribute(found[1] ?? found[2] ?? "");
  }
}

function count(xml: string, element: string): number {
  return xml.match(new RegExp(`<${P}${element}[\\s/>]`, "g"))?.length ?? 0;
}

/** Column letters as a number, A = 1; stops counting once past any limit we use. */
function columnNumber(letters: string): number {
  let value = 0;
  for (const letter of letters) {
    value = value * 26 + (letter.charCodeAt(0) - 64);
    if (value > 1_000_000) return Infinity;
  }
  return value;
}

interface CellPosition {
  column: number;
  row: number;
}

const CELL_REFERENCE = /^([A-Z]+)([1-9]\d*)$/;

function parseReference(text: string): CellPosition | undefined {
  const match = CELL_REFERENCE.exec(text);
  if (match === null) return undefined;
  return { column: columnNumber(match[1]!), row: Number(match[2]) };
}

function withinLimits(position: CellPosition): boolean {
  return position.column <= IMPORT_LIMITS.tableColumns && position.row <= IMPORT_LIMITS.tableRows;
}

function isBoundedInteger(text: string, limit: number): boolean {
  return /^[1-9]\d{0,5}$/.test(text) && Number(text) <= limit;
}

interface Totals {
  merged: number;
  cells: number;
}

function scanWorksheet(xml: string, totals: Totals): void {
  for (const ref of attributeValues(xml, "[a-zA-Z]+", "ref")) {
    for (const part of ref.split(/[:\s]+/).filter((piece) => piece !== "")) {
      const position = parseReference(part.replace(/\$/g, ""));
      if (position === undefined || !withinLimits(position)) fail(TABLE_MESSAGES.refRange);
    }
  }
  for (const row of attributeValues(xml, "row", "r")) {
    if (!isBoundedInteger(row, IMPORT_LIMITS.tableRows)) fail(TABLE_MESSAGES.rowIndex);
  }
  for (const max of attributeValues(xml, "col", "max")) {
    if (!isBoundedInteger(max, IMPORT_LIMITS.tableColumns)) fail(TABLE_MESSAGES.columnIndex);
  }
  for (const ref of attributeValues(xml, "mergeCell", "ref")) {
    const [first, last, ...rest] = ref.split(":");
    const from = parseReference(first ?? "");
    const to = parseReference(last ?? "");
    if (from === undefined || to === undefined || rest.length > 0) fail(TABLE_MESSAGES.mergeForm);
    totals.merged += (Math.abs(to.column - from.column) + 1) * (Math.abs(to.row - from.row) + 1);
    if (totals.merged > IMPORT_LIMITS.tableCells) fail(TABLE_MESSAGES.mergeCells);
  }
  for (const ref of attributeValues(xml, "c", "r")) {
    const position = parseReference(ref);
    if (position === undefined) fail(TABLE_MESSAGES.cellIndex);
    if (!withinLimits(position)) fail(TABLE_MESSAGES.cellLimit);
  }
  totals.cells += count(xml, "c");
  if (totals.cells > IMPORT_LIMITS.tableCells) fail(TABLE_MESSAGES.cellLimit);
  if (count(xml, "oleObjects") > 0 || count(xml, "controls") > 0) {
    fail(TABLE_MESSAGES.embeddedObjects);
  }
}

/** Throws the student's message when the parts declare more than the table limits allow. */
export function prescanXlsx(parts: ReadonlyMap<string, Uint8Array>): void {
  const names = [...parts.keys()];
  for (const name of names.filter((part) => SHARED_STRINGS_PART.test(part))) {
    if (count(utf8.decode(parts.get(name)), "si") > IMPORT_LIMITS.tableCells) {
      fail(TABLE_MESSAGES.sharedStrings);
    }
  }
  const worksheets = names.filter((part) => WORKSHEET_PART.test(part));
  if (worksheets.length > IMPORT_LIMITS.tableSheets) fail(TABLE_MESSAGES.sheets);
  const totals: Totals = { merged: 0, cells: 0 };
  for (const name of worksheets) scanWorksheet(utf8.decode(parts.get(name)), totals);
}
