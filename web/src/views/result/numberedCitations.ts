// The result view's citation buttons are the key to its preview, which has no sources list:
// each carries the number the document prints for its source ("1 · skript.pdf").
import type { Citation, TavroDocument } from "../../documents";
import { referenceMarker } from "../../documents/model/sections";
import { citationLabel } from "../chat/CitationButtons";

/**
 * The position (1, 2, 3 …) in the document's sources list of the reference made from the
 * citation, found by the marker its label begins with, else by the cited passage.
 */
function citationPosition(
  document: Pick<TavroDocument, "sourceRefs">,
  citation: Citation,
): number | undefined {
  const marker = referenceMarker(citation);
  const index = document.sourceRefs.findIndex((reference) =>
    marker !== undefined
      ? referenceMarker(reference) === marker
      : reference.contextId === citation.contextId &&
        reference.quote === citation.quote &&
        reference.page === citation.page,
  );
  return index < 0 ? undefined : index + 1;
}

/**
 * The button's text: the printed number and the source as its list entry names it, or, for a
 * citation the list has no entry for, its own label.
 */
export function numberedCitationLabel(
  document: Pick<TavroDocument, "sourceRefs">,
  citation: Citation,
): string {
  const position = citationPosition(document, citation);
  if (position === undefined) return citationLabel(citation);
  const reference = document.sourceRefs[position - 1]!;
  return `${position} · ${citationLabel(reference).replace(/^S\d+ · /, "")}`;
}
