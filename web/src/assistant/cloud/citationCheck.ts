// A citation of a cloud answer is attached only when it is backed: by a source that was sent
// and is still the same version, or as a retrieved research source with a content checksum.
import {
  type CitedSource,
  type SourceReference,
  type TavroDocument,
  validateSourceReference,
} from "../../documents";
import { localized } from "../../i18n/language";
import type { ContextItem } from "../../context/contextItem";
import type { StoredSource } from "../../workspace/types";
import type { Citation } from "./citation";

export const CITATION_LIMIT = 200;
const CHECKSUM = /^[0-9a-f]{64}$/i;

function cited(item: ContextItem): CitedSource {
  return {
    id: item.id,
    hash: item.hash,
    text: item.text,
    name: item.name,
    ...(item.source === undefined ? {} : { source: item.source }),
    ...(item.pages === undefined ? {} : { pages: item.pages }),
    ...(item.textSegments === undefined ? {} : { textSegments: item.textSegments }),
  };
}

/** The source reference for `citation`, or an error saying why it is not backed. */
export function checkCitation(
  citation: Citation,
  sent: readonly ContextItem[],
  snapshot: readonly StoredSource[],
): SourceReference {
  const id = citation.contextId.toLowerCase();
  const item = sent.find((entry) => entry.id.toLowerCase() === id);
  const source = snapshot.find((entry) => entry.context.id.toLowerCase() === id);
  if (item !== undefined || source !== undefined) {
    if (item === undefined || !item.selected) {
      throw new Error(
        localized({
          de: "Diese lokale Quellenstelle wurde nicht für die Anfrage ausgewählt.",
          en: "This local source passage wasn't selected for the request.",
        }),
      );
    }
    if (source === undefined || source.context.hash !== item.hash) {
      throw new Error(
        localized({
          de: "Die Quellenstelle gehört zu einer anderen Dokumentversion.",
          en: "The source passage belongs to a different version of the document.",
        }),
      );
    }
    validateSourceReference(citation, [cited(source.context)]);
    return validateSourceReference(citation, [cited(item)]);
  }
  if (
    citation.sourceUrl === undefined ||
    citation.retrievedAt === undefined ||
    citation.sourceHash === undefined ||
    !CHECKSUM.test(citation.sourceHash)
  ) {
    throw new Error(
      localized({
        de: "Die Quellenstelle ist weder lokal belegt noch als abgerufene Recherchequelle mit Inhaltsprüfsumme ausgewiesen.",
        en: "The source passage is neither backed by a local source nor marked as a retrieved research source with a content checksum.",
      }),
    );
  }
  return {
    contextId: citation.contextId,
    hash: citation.sourceHash,
    label: citation.label.trim() === "" ? citation.sourceUrl : citation.label,
    quote: citation.quote,
    url: citation.sourceUrl,
    retrievedAt: citation.retrievedAt,
  };
}

/**
 * The citations to show with a result: those of the run that made it, or, for a result reopened
 * later, those its sources list keeps, read back from the references the check above made.
 */
export function shownCitations(
  run: { readonly citations: readonly Citation[] } | undefined,
  document: Pick<TavroDocument, "sourceRefs">,
): Citation[] {
  if (run !== undefined) return [...run.citations];
  return document.sourceRefs.map((reference) => {
    const citation: Citation = {
      contextId: reference.contextId,
      quote: reference.quote,
      label: reference.label,
      sourceHash: reference.hash,
    };
    if (reference.page !== undefined) citation.page = reference.page;
    if (reference.url?.startsWith("https://") === true) citation.sourceUrl = reference.url;
    if (reference.retrievedAt !== undefined) citation.retrievedAt = reference.retrievedAt;
    return citation;
  });
}
