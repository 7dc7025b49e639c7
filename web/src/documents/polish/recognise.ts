// Recognisers that give some blocks a special form in the views and writers: number columns,
// flash cards, term lists, formulas, the lead paragraph, the subtitle and summary rows.
import { MARKER_RUN } from "../markdown/citationMarkers";
import { plainInline } from "../editor/parseInline";
import type { DocumentBlock, ListBlock, TableBlock } from "../model/schema";

const SUMMARY =
  /^(?:gesamt|insgesamt|summe|total|sum|mittelwert|durchschnitt|schnitt|average|mean|median|ø|∑|σ)(?:$|[\s:.,(])/iu;

export function isSummaryRow(firstCell: string): boolean {
  return SUMMARY.test(plainInline(firstCell).trim());
}

// Spaces that group digits include the no-break and narrow no-break spaces ("1 234,5").
const NUMERIC_CELL = /^[+\-−±]? ?[\d.,'’ \u00a0\u202f]*\d[\d.,'’ \u00a0\u202f]*(?: ?\S{1,4})?$/u;

export function numericColumns(table: TableBlock): boolean[] {
  return table.headers.map((_, column) => {
    const cells = table.rows
      .map((row) => plainInline(row[column] ?? "").trim())
      .filter((cell) => cell !== "");
    if (cells.length === 0) return false;
    return cells.filter((cell) => NUMERIC_CELL.test(cell)).length >= 0.6 * cells.length;
  });
}

const NUMBER_CELL =
  /^(\*{0,3})([+\-−±]?\d{1,3}(?:[ ,.'’\u00a0\u202f]?\d{3})*(?:[.,]\d+)?)(\*{0,3})( ?[%‰])?$/u;
const FILLER = /^(?:|–|—|-|n\/a|k\. ?a\.)$/iu;

type ColumnNumbers = {
  matches: (RegExpExecArray | null)[];
  separator: string;
  decimals: number[];
  widest: number;
};

/** The numbers of a column whose decimal separators can be lined up, else nothing. */
function columnNumbers(cells: readonly string[]): ColumnNumbers | undefined {
  const matches = cells.map((cell) => NUMBER_CELL.exec(cell));
  const numbers = matches.filter((match) => match !== null);
  if (numbers.length < 2) return undefined;
  if (cells.some((cell, index) => matches[index] === null && !FILLER.test(cell.trim())))
    return undefined;
  const separators = new Set<string>();
  for (const match of numbers) {
    const final = /([.,])(\d+)$/.exec(match[2]!);
    if (final !== null && final[2]!.length !== 3) separators.add(final[1]!);
  }
  if (separators.size !== 1) return undefined;
  const separator = [...separators][0]!;
  const decimals = matches.map((match) => {
    if (match === null) return 0;
    const at = match[2]!.lastIndexOf(separator);
    return at < 0 ? 0 : match[2]!.length - at - 1;
  });
  return { matches, separator, decimals, widest: Math.max(...decimals) };
}

function alignColumn(cells: string[]): string[] {
  const numbers = columnNumbers(cells);
  if (numbers === undefined) return cells;
  const { matches, decimals, widest } = numbers;
  return cells.map((cell, index) => {
    const match = matches[index];
    if (match === null || match === undefined) return cell;
    const d = decimals[index]!;
    if (d === widest) return cell;
    const pad = (d === 0 ? "\u2008" : "") + "\u2007".repeat(widest - d);
    return `${match[1]}${match[2]}${pad}${match[3]}${match[4] ?? ""}`;
  });
}

/** The body rows with every number column padded so that the decimal separators line up. */
export function alignedRows(table: TableBlock): string[][] {
  const rows = table.rows.map((row) => [...row]);
  table.headers.forEach((_, column) => {
    const aligned = alignColumn(rows.map((row) => row[column] ?? ""));
    rows.forEach((row, index) => {
      if (column < row.length) row[column] = aligned[index]!;
    });
  });
  return rows;
}

/**
 * For each body cell of a number column that lines up, what stands right of its decimal
 * separator as the cell shows (markup read): the separator and decimals, then closing stars and the percent sign; a number
 * without decimals counts the column's separator as if it had one. A writer measures these
 * tails and moves each right-aligned cell left by how much narrower its tail is than the widest
 * of its column, so the separators line up without a character put into the text. Other cells
 * have none.
 */
export function decimalTails(table: TableBlock): (string | undefined)[][] {
  const tails: (string | undefined)[][] = table.rows.map((row) => row.map(() => undefined));
  table.headers.forEach((_, column) => {
    const numbers = columnNumbers(table.rows.map((row) => plainInline(row[column] ?? "")));
    if (numbers === undefined) return;
    numbers.matches.forEach((match, index) => {
      if (match === null || column >= tails[index]!.length) return;
      const number = match[2]!;
      const own = numbers.decimals[index]! === 0 ? numbers.separator : "";
      const at = number.length - numbers.decimals[index]! - 1;
      const decimals = numbers.decimals[index]! === 0 ? "" : number.slice(at);
      tails[index]![column] = `${own}${decimals}${match[3]}${match[4] ?? ""}`;
    });
  });
  return tails;
}

const FRONT = new Set(
  "front question frage vorderseite begriff term q prompt karte card stichwort keyword aufgabe task".split(
    " ",
  ),
);
const BACK = new Set(
  "back answer antwort rückseite ruckseite definition erklärung erklarung bedeutung meaning a lösung losung solution".split(
    " ",
  ),
);
const NUMBER_HEADERS = new Set([
  "#",
  "nr",
  "nr.",
  "no",
  "no.",
  "number",
  "nummer",
  "card #",
  "karte #",
  "",
]);

export type FlashCardColumns = { front: number; back: number; index?: number };

export function flashCardColumns(table: TableBlock): FlashCardColumns | undefined {
  const headers = table.headers.map((header) => plainInline(header).trim().toLowerCase());
  const numberColumns: number[] = [];
  const others: number[] = [];
  headers.forEach((header, column) => {
    const isNumber =
      NUMBER_HEADERS.has(header) &&
      table.rows.every((row) => /^\s*\d{0,4}\s*$/.test(plainInline(row[column] ?? "")));
    (isNumber ? numberColumns : others).push(column);
  });
  if (others.length !== 2 || numberColumns.length > 1 || table.rows.length < 2) return undefined;
  const [front, back] = others as [number, number];
  if (!FRONT.has(headers[front]!) || !BACK.has(headers[back]!)) return undefined;
  return numberColumns.length === 1 ? { front, back, index: numberColumns[0]! } : { front, back };
}

const TERM_INSIDE = /^\*\*([^*\n]{1,60}?):\*\*\s+([\s\S]*)$/;
const TERM_AFTER = /^\*\*([^*\n]{1,60})\*\*\s*[:–—-]\s+([\s\S]*)$/;

export type TermItem = { term: string; text: string };

export function termList(list: ListBlock): TermItem[] | undefined {
  if (list.ordered || list.items.length < 2) return undefined;
  if (list.levels?.some((level) => level !== 0)) return undefined;
  if (list.markers?.some((marker) => marker !== "bullet")) return undefined;
  let terms = 0;
  const items = list.items.map((item) => {
    const match = TERM_INSIDE.exec(item) ?? TERM_AFTER.exec(item);
    if (match === null) return { term: "", text: item };
    terms += 1;
    return { term: match[1]!.trim(), text: match[2]! };
  });
  return terms >= 0.75 * list.items.length ? items : undefined;
}

const FORMULA_SIGNS = /[=→⇒↔≈<>+−×÷^²³√∑∫]/;
const CITES = new RegExp(String.raw`(${MARKER_RUN})\s*\.?$`);
const FORMULA_LINE = new RegExp(String.raw`^\`([^\`]{3,200})\`(${MARKER_RUN})\s*\.?$`);

export type Formula = { formula: string; cites: string };

export function formulaLine(text: string): Formula | undefined {
  const match = FORMULA_LINE.exec(text.trim());
  if (match === null || !FORMULA_SIGNS.test(match[1]!)) return undefined;
  return { formula: match[1]!.trim(), cites: match[2]!.trim() };
}

export function formulaQuote(text: string): Formula | undefined {
  const trimmed = text.trim();
  const cites = CITES.exec(trimmed);
  const body = trimmed.slice(0, cites?.index ?? trimmed.length).trim();
  if (trimmed.length < 3 || trimmed.length > 160 || /[\n`*]/.test(trimmed)) return undefined;
  if (/[.!?:;]\s/.test(body)) return undefined;
  if ((body.match(/\p{L}{4,}/gu) ?? []).length >= 4) return undefined;
  if (!/[=→⇒↔≈]/.test(body)) return undefined;
  return { formula: body, cites: (cites?.[1] ?? "").trim() };
}

export function isLeadParagraph(blocks: readonly DocumentBlock[], index: number): boolean {
  const block = blocks[index];
  if (block?.type !== "paragraph") return false;
  if (blocks.slice(0, index).some((before) => before.type !== "code")) return false;
  const plain = plainInline(block.text).trim();
  if (plain.length < 40 || plain.length > 360) return false;
  if (!/[.!?)\]”“"]$/.test(plain)) return false;
  return !/^\*[^*]/.test(block.text.trim());
}

export function isSubtitle(blocks: readonly DocumentBlock[], index: number): boolean {
  const block = blocks[index];
  if (index !== 0 || block?.type !== "paragraph") return false;
  const text = block.text.trim();
  return /^\*[^*][\s\S]*\*$/.test(text) && !text.startsWith("**") && text.length >= 3;
}
