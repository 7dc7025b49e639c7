// Fitting any block list into the document limits without losing text.
import { blockToMarkdown } from "../markdown/write";
import { DOCUMENT_LIMITS } from "./limits";
import { buildList, listEntries, listNumbers, type ListEntry } from "./lists";
import type { DocumentBlock, ListBlock, TableBlock } from "./schema";

function isHighSurrogate(code: number): boolean {
  return code >= 0xd800 && code <= 0xdbff;
}

function isLowSurrogate(code: number): boolean {
  return code >= 0xdc00 && code <= 0xdfff;
}

/** Whether a cut before `index` would part a backslash from the character it escapes. */
function endsInOpenEscape(text: string, index: number): boolean {
  let backslashes = 0;
  while (index - backslashes - 1 >= 0 && text[index - backslashes - 1] === "\\") backslashes += 1;
  return backslashes % 2 === 1;
}

function splitsSurrogatePair(text: string, index: number): boolean {
  return isHighSurrogate(text.charCodeAt(index - 1)) && isLowSurrogate(text.charCodeAt(index));
}

/**
 * Pieces of at most `limit` characters: cut at the last line break, else the last space (each
 * dropped), unless that lies in the first half; else cut hard, never inside an escape or a
 * surrogate pair.
 */
export function splitLongText(text: string, limit: number = DOCUMENT_LIMITS.text): string[] {
  const pieces: string[] = [];
  let rest = text;
  while (rest.length > limit) {
    const half = limit / 2;
    let cut = rest.lastIndexOf("\n", limit);
    if (cut < half) cut = rest.lastIndexOf(" ", limit);
    if (cut >= half) {
      pieces.push(rest.slice(0, cut));
      rest = rest.slice(cut + 1);
      continue;
    }
    cut = limit;
    if (endsInOpenEscape(rest, cut) || splitsSurrogatePair(rest, cut)) cut -= 1;
    pieces.push(rest.slice(0, cut));
    rest = rest.slice(cut);
  }
  pieces.push(rest);
  return pieces;
}

function cutLanguage(language: string): string {
  const limit = DOCUMENT_LIMITS.language;
  if (language.length <= limit) return language;
  return language.slice(0, splitsSurrogatePair(language, limit) ? limit - 1 : limit);
}

function clampStart(start: number | undefined): number | undefined {
  if (start === undefined || !Number.isFinite(start)) return undefined;
  return Math.min(DOCUMENT_LIMITS.listStart, Math.max(0, Math.trunc(start)));
}

function fitList(block: ListBlock): ListBlock[] {
  const start = clampStart(block.start);
  const entries: ListEntry[] = listEntries(block).flatMap((entry) =>
    splitLongText(entry.text).map((text) => ({ ...entry, text })),
  );
  const whole = buildList(block.ordered, entries, start);
  if (entries.length <= DOCUMENT_LIMITS.items) return [whole];
  // Later pieces continue the numbering of the whole list; a number beyond the highest
  // allowed start is held at that start so that every piece stays a valid list.
  const numbers = listNumbers(whole);
  const pieces: ListBlock[] = [];
  for (let first = 0; first < entries.length; first += DOCUMENT_LIMITS.items) {
    const slice = entries.slice(first, first + DOCUMENT_LIMITS.items);
    let pieceStart = first === 0 ? start : undefined;
    if (first > 0) {
      const index = slice.findIndex((entry) => entry.level === 0 && entry.marker === "number");
      if (index >= 0) pieceStart = clampStart(numbers[first + index]);
    }
    pieces.push(buildList(block.ordered, slice, pieceStart));
  }
  return pieces;
}

function mergeExtraColumns(cells: readonly string[]): string[] {
  const keep = DOCUMENT_LIMITS.columns - 1;
  if (cells.length <= DOCUMENT_LIMITS.columns) return [...cells];
  return [...cells.slice(0, keep), cells.slice(keep).join(" | ")];
}

function fitTable(block: TableBlock): DocumentBlock[] {
  const table: TableBlock = {
    type: "table",
    headers: mergeExtraColumns(block.headers),
    rows: block.rows.map(mergeExtraColumns),
  };
  if (block.align !== undefined) table.align = block.align.slice(0, DOCUMENT_LIMITS.columns);
  const tooLong = (cell: string) => cell.length > DOCUMENT_LIMITS.text;
  if (table.headers.some(tooLong) || table.rows.some((row) => row.some(tooLong))) {
    return splitLongText(blockToMarkdown(table)).map((text) => ({ type: "paragraph", text }));
  }
  if (table.rows.length <= DOCUMENT_LIMITS.rows) return [table];
  const pieces: TableBlock[] = [];
  for (let first = 0; first < table.rows.length; first += DOCUMENT_LIMITS.rows) {
    const piece: TableBlock = {
      type: "table",
      headers: table.headers,
      rows: table.rows.slice(first, first + DOCUMENT_LIMITS.rows),
    };
    if (table.align !== undefined) piece.align = table.align;
    pieces.push(piece);
  }
  return pieces;
}

function fitBlock(block: DocumentBlock): DocumentBlock[] {
  switch (block.type) {
    case "heading": {
      const [first = "", ...rest] = splitLongText(block.text);
      return [
        { ...block, text: first },
        ...rest.map((text): DocumentBlock => ({ type: "paragraph", text })),
      ];
    }
    case "paragraph":
    case "quote":
      return splitLongText(block.text).map((text) => ({ type: block.type, text }));
    case "code": {
      const language = cutLanguage(block.language ?? "");
      return splitLongText(block.text).map((text) => ({ type: "code", text, language }));
    }
    case "list":
      return fitList(block);
    case "table":
      return fitTable(block);
    case "rule":
    case "pageBreak":
      return [block];
  }
}

/** The block list made to fit the limits; only the one-million-character rule can still fail. */
export function fitBlocks(blocks: readonly DocumentBlock[]): DocumentBlock[] {
  const fitted = blocks.flatMap(fitBlock);
  const limit = DOCUMENT_LIMITS.blocks;
  if (fitted.length <= limit) return fitted;
  // The tail beyond the limit becomes prose; keep as many real blocks as still leave room for it.
  let kept = limit - 1;
  for (;;) {
    const tail = fitted
      .slice(kept)
      .map((block) => blockToMarkdown(block))
      .join("\n\n");
    const paragraphs = splitLongText(tail).map((text): DocumentBlock => ({
      type: "paragraph",
      text,
    }));
    if (kept + paragraphs.length <= limit || kept === 0) {
      return [...fitted.slice(0, kept), ...paragraphs];
    }
    kept = Math.max(0, Math.min(kept - 1, limit - paragraphs.length));
  }
}
