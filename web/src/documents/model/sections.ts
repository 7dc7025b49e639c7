// Citation numbering and section numbers shared by the PDF, Word and preview renderers.
import { linkedMarkers, markerNumbers, replaceMarkers } from "../markdown/citationMarkers";
import type { DocumentBlock, SourceReference, TavroDocument } from "./schema";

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
 * The source numbers the blocks' markers name, each once, in order of first appearance: from
 * headings, paragraphs, quotes, list items and table cells, never from code.
 */
export function citedSources(blocks: readonly DocumentBlock[]): number[] {
  const order = new Set<number>();
  for (const text of citedTexts(blocks))
    for (const number of markerNumbers(text)) order.add(number);
  return [...order];
}

const MARKER_LABEL = /^S(\d{1,3}) · /;

/**
 * The source number of the marker a reference was made from: the agent labels every citation
 * with it ("S3 · skript.pdf"), and results stored by earlier versions carry the same labels.
 */
export function referenceMarker(reference: Pick<SourceReference, "label">): number | undefined {
  const match = MARKER_LABEL.exec(reference.label);
  return match === null ? undefined : Number(match[1]);
}

/**
 * The number shown for each marker's source number: the position (1, 2, 3 …) of the reference
 * made from that marker in the sources list, which keeps the sources in the order the text
 * first cites them ("[S3] … [S1]" → 1, 2). References that do not name their marker (cloud
 * answers) are taken in order only when the text cites exactly as many sources as there are
 * references. A marker whose reference is not found is left out, so it stays as written: a
 * marker's number is the passage the model saw, never a place in the list.
 */
export function citationNumbers(
  document: Pick<TavroDocument, "blocks" | "sourceRefs">,
): Map<number, number> {
  const order = citedSources(document.blocks);
  const markers = document.sourceRefs.map(referenceMarker);
  if (markers.every((marker) => marker === undefined)) {
    if (order.length !== markers.length) return new Map();
    return new Map(order.map((number, index) => [number, index + 1]));
  }
  const position = new Map<number, number>();
  markers.forEach((marker, index) => {
    if (marker !== undefined && !position.has(marker)) position.set(marker, index + 1);
  });
  return new Map(
    order.filter((number) => position.has(number)).map((number) => [number, position.get(number)!]),
  );
}

/** The markers ("[S9]") that show as written because the sources list has no entry for them. */
export function unknownCitations(document: Pick<TavroDocument, "blocks" | "sourceRefs">): string[] {
  // Without any source the polishing removes every marker, so none is printed.
  if (document.sourceRefs.length === 0) return [];
  const numbers = citationNumbers(document);
  return citedSources(document.blocks)
    .filter((number) => !numbers.has(number))
    .map((number) => `[S${number}]`);
}

/** The markers written as a link's text ("[S1](https://…)"), each once: they cite nothing. */
export function linkedCitations(document: Pick<TavroDocument, "blocks">): string[] {
  return [...new Set(citedTexts(document.blocks).flatMap(linkedMarkers))];
}

/**
 * The text with each citation marker carrying the number it shows ("[S3]" → "[S1]"). With
 * `escapeUnlisted`, a marker the sources list has no entry for is written as plain text
 * (backslashes before its brackets), so that it never reads as a citation of the entry with its number.
 */
export function withShownCitations(
  text: string,
  numbers: ReadonlyMap<number, number>,
  escapeUnlisted = false,
): string {
  return replaceMarkers(text, (written, marker) => {
    const shown = numbers.get(written);
    if (shown !== undefined) return `[S${shown}]`;
    return escapeUnlisted ? `\\[${marker.slice(1, -1)}\\]` : marker;
  });
}

/** The block with `change` applied to each of its inline texts (code stays as it is). */
export function withBlockTexts(
  block: DocumentBlock,
  change: (text: string) => string,
): DocumentBlock {
  switch (block.type) {
    case "heading":
    case "paragraph":
    case "quote":
      return { ...block, text: change(block.text) };
    case "list":
      return { ...block, items: block.items.map(change) };
    case "table":
      return {
        ...block,
        headers: block.headers.map(change),
        rows: block.rows.map((row) => row.map(change)),
      };
    default:
      return block;
  }
}

/** A block whose citation markers carry the numbers they show, for text exports. */
export function blockWithShownCitations(
  block: DocumentBlock,
  numbers: ReadonlyMap<number, number>,
  escapeUnlisted = false,
): DocumentBlock {
  return withBlockTexts(block, (text) => withShownCitations(text, numbers, escapeUnlisted));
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
