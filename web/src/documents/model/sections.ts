// Citation numbering and section numbers shared by the PDF, Word and preview renderers.
import type { DocumentBlock, SourceReference, TavroDocument } from "./schema";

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
 * The number shown for each written source number: positions in order of first citation when
 * the text cites exactly the references there are, else the numbers as written. The sources
 * list follows the same numbers (`numberedSources`), so a marker always names its own entry.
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
  const positional =
    order.length === count && order.every((number) => number >= 1 && number <= count);
  if (positional) return new Map(order.map((number, index) => [number, index + 1]));
  // A marker without its source shows no number: a superscript would point nowhere.
  return new Map(
    order.filter((number) => number >= 1 && number <= count).map((number) => [number, number]),
  );
}

/** The markers ("[S9]") whose source the document does not have, in order of first use. */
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

export type NumberedSource = { number: number; reference: SourceReference };

/** The references in the order of the numbers their citation markers show. */
export function numberedSources(
  document: Pick<TavroDocument, "blocks" | "sourceRefs">,
): NumberedSource[] {
  const numbers = citationNumbers(document);
  return document.sourceRefs
    .map((reference, index) => ({ number: numbers.get(index + 1) ?? index + 1, reference }))
    .sort((first, second) => first.number - second.number);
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
