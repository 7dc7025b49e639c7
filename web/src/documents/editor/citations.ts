// The editor shows each citation with the number the view and the files print for it ("[S2]"
// for the second entry of the sources list); the document keeps the marker of the passage the
// entry was made from. A citation typed with a number from the sources list cites that entry.
import { replaceMarkers } from "../markdown/citationMarkers";
import {
  blockWithShownCitations,
  citationNumbers,
  referenceMarker,
  withBlockTexts,
} from "../model/sections";
import type { DocumentBlock, TavroDocument } from "../model/schema";

type Cited = Pick<TavroDocument, "blocks" | "sourceRefs">;

/** The blocks with each marker written as the number its entry shows. */
export function editorCitations(document: Cited): DocumentBlock[] {
  const numbers = citationNumbers(document);
  if (numbers.size === 0) return [...document.blocks];
  return document.blocks.map((block) => blockWithShownCitations(block, numbers));
}

/**
 * The marker each shown number stands for: the passage of that entry of the sources list. A
 * list whose entries do not name their passage (a cloud answer) is numbered in citing order.
 */
function storedMarkers(document: Cited): Map<number, number> {
  const markers = document.sourceRefs.map(referenceMarker);
  if (markers.every((marker) => marker === undefined)) {
    return new Map([...citationNumbers(document)].map(([stored, shown]) => [shown, stored]));
  }
  const stored = new Map<number, number>();
  markers.forEach((marker, index) => {
    if (marker !== undefined) stored.set(index + 1, marker);
  });
  return stored;
}

/**
 * The edited blocks with each shown number written as its entry's marker again, read against
 * the document the edit started from. A number the list has no entry for stays as written, so
 * that the files name it; when that marker would name another entry's passage, it becomes
 * plain text instead of citing a source the student did not mean.
 */
export function storedCitations(document: Cited, blocks: DocumentBlock[]): DocumentBlock[] {
  if (document.sourceRefs.length === 0) return blocks;
  const stored = storedMarkers(document);
  const taken = new Set(stored.values());
  const change = (text: string) =>
    replaceMarkers(text, (shown, marker) => {
      const passage = stored.get(shown);
      if (passage !== undefined) return `[S${passage}]`;
      return taken.has(shown) ? `\\[${marker.slice(1, -1)}\\]` : marker;
    });
  return blocks.map((block) => withBlockTexts(block, change));
}
