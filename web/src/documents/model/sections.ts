// Citation numbering and section numbers shared by the PDF, Word and preview renderers.
import type { DocumentBlock, TavroDocument } from "./schema";

const CITATION = /\[S(\d{1,3})\]/g;

function citedTexts(blocks: readonly DocumentBlock[]): string[] {
  return blocks.flatMap((block) => {
    switch (block.type) {
      case "heading":
      case "paragraph":
      case "quote":
        return [block.text];
      case "list":
        return block.items;
      case "table":
        return [...block.headers, ...block.rows.flat()];
      default:
        return [];
    }
  });
}

/**
 * The number shown for each written source number. A result keeps the sources it cites in the
 * order the text first cites them, so when the text cites as many distinct numbers as there are
 * references, each number shows its position in that order ("[S3] … [S1]" with two references:
 * 1, 2). Otherwise each number shows as written and names the entry at that position of the
 * sources list; a number without such an entry is left out, so its marker stays as written.
 */
export function citationNumbers(
  document: Pick<TavroDocument, "blocks" | "sourceRefs">,
): Map<number, number> {
  const order: number[] = [];
  for (const text of citedTexts(document.blocks)) {
    for (const match of text.matchAll(CITATION)) {
      const number = Number(match[1]);
      if (!order.includes(number)) order.push(number);
    }
  }
  const count = document.sourceRefs.length;
  if (order.length === count) return new Map(order.map((number, index) => [number, index + 1]));
  return new Map(
    order.filter((number) => number >= 1 && number <= count).map((number) => [number, number]),
  );
}

/** The markers ("[S9]") that show as written because the sources list has no entry for them. */
export function unknownCitations(document: Pick<TavroDocument, "blocks" | "sourceRefs">): string[] {
  // Without any source the polishing removes every marker, so none is printed.
  if (document.sourceRefs.length === 0) return [];
  const numbers = citationNumbers(document);
  const unknown = new Set<string>();
  for (const text of citedTexts(document.blocks)) {
    for (const match of text.matchAll(CITATION)) {
      if (!numbers.has(Number(match[1]))) unknown.add(match[0]);
    }
  }
  return [...unknown];
}

// Escapes and code spans are passed over whole, so a marker inside them is never rewritten.
const MARKER_OR_LITERAL = /\\[\\`*[\]]|`(?:\\[\s\S]|[^`\\])+`|\[S(\d{1,3})\]/g;

/** The text with each citation marker carrying the number it shows ("[S3]" → "[S1]"). */
export function withShownCitations(text: string, numbers: ReadonlyMap<number, number>): string {
  return text.replace(MARKER_OR_LITERAL, (whole, written: string | undefined) => {
    const shown = written === undefined ? undefined : numbers.get(Number(written));
    return shown === undefined ? whole : `[S${shown}]`;
  });
}

/** A block whose citation markers carry the numbers they show, for text exports. */
export function blockWithShownCitations(
  block: DocumentBlock,
  numbers: ReadonlyMap<number, number>,
): DocumentBlock {
  const shown = (text: string) => withShownCitations(text, numbers);
  switch (block.type) {
    case "heading":
    case "paragraph":
    case "quote":
      return { ...block, text: shown(block.text) };
    case "list":
      return { ...block, items: block.items.map(shown) };
    case "table":
      return {
        ...block,
        headers: block.headers.map(shown),
        rows: block.rows.map((row) => row.map(shown)),
      };
    default:
      return block;
  }
}

const SECTION_NUMBER = /^(\d{1,2})(?:[.)]|\s+[–—-])?\s+(?=\S)/;

/** Whether every level-2 heading (at least two) already starts with its running number. */
export function typedSectionNumbers(blocks: readonly DocumentBlock[]): boolean {
  const headings = blocks.filter((block) => block.type === "heading" && block.level === 2);
  if (headings.length < 2) return false;
  return headings.every(
    (block, index) =>
      Number(SECTION_NUMBER.exec((block as { text: string }).text)?.[1]) === index + 1,
  );
}

export function withoutSectionNumber(text: string): string {
  return text.replace(SECTION_NUMBER, "");
}
