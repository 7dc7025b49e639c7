// What a revision of a finished result works with. The earlier result goes in as a source of
// its own, and the passages it cited go in beside it: they open the new run's passage list
// (S1, S2, … in the order of the result's sources list), and the result's text is given with
// each marker renumbered to the passage it names there. A model that copies a marker from the
// earlier text so cites the same student source again, never the earlier result. A citation
// whose source is no longer there (or has changed) cannot be carried over: its marker is left
// out of the text and the revision names it in a warning.
import {
  documentToMarkdown,
  type DocumentBlock,
  type SourceReference,
  type TavroDocument,
} from "../../documents";
import { markerSpans, removeSpans, replaceMarkers } from "../../documents/markdown/citationMarkers";
import { sourceReferenceParts } from "../../documents/markdown/sources";
import { citationNumbers } from "../../documents/model/sections";
import { withoutOwnSourcesList } from "../../documents/polish/polish";
import { currentLanguage, localized } from "../../i18n/language";
import type { StoredSource } from "../../workspace/types";
import type { Evidence } from "../evidence";
import { publicSourceUrl } from "../sources";

/** A passage the earlier result cited, as the new run's evidence holds it (without its id). */
export type CarriedPassage = Omit<Evidence, "id">;

export type RevisionMaterials = {
  /** The earlier result as the new run reads it: title, blocks, markers renumbered. */
  markdown: string;
  /** The passages S1, S2, … of the new run, in that order. */
  passages: CarriedPassage[];
  /** The student's sources those passages come from, each once. */
  sourceIds: string[];
  /** One per citation that could not be carried over. */
  warnings: string[];
};

/** What the revision run carries: the passages up front and the warnings it shows. */
export type Revision = Pick<RevisionMaterials, "passages" | "warnings">;

// Stands for a marker that is left out; no passage list has an S0.
const DROPPED = 0;

function samePassage(a: CarriedPassage, b: CarriedPassage): boolean {
  return a.contextId === b.contextId && a.page === b.page && a.quote === b.quote;
}

function passageOf(reference: SourceReference, source: StoredSource): CarriedPassage {
  const passage: CarriedPassage = {
    contextId: source.context.id,
    name: source.context.name,
    hash: source.context.hash,
    quote: reference.quote,
  };
  if (reference.page !== undefined) passage.page = reference.page;
  const url = publicSourceUrl(source.context.source);
  if (url !== undefined) passage.sourceUrl = url;
  if (reference.retrievedAt !== undefined) passage.retrievedAt = reference.retrievedAt;
  return passage;
}

function lostWarning(shown: number, reference: SourceReference, changed: boolean): string {
  const name = sourceReferenceParts(reference, currentLanguage()).label;
  return localized(
    changed
      ? {
          de: `Die Quellenangabe ${shown} („${name}“) ließ sich nicht in die Überarbeitung übernehmen: Die Quelle wurde inzwischen geändert.`,
          en: `The citation ${shown} (“${name}”) could not be carried into the revision: the source has changed since.`,
        }
      : {
          de: `Die Quellenangabe ${shown} („${name}“) ließ sich nicht in die Überarbeitung übernehmen: Die Quelle ist nicht mehr unter deinen Unterlagen.`,
          en: `The citation ${shown} (“${name}”) could not be carried into the revision: the source is no longer among your materials.`,
        },
  );
}

function unlistedWarning(markers: readonly string[]): string {
  const named = markers.slice(0, 6).join(", ");
  const one = markers.length === 1;
  return localized({
    de: `${one ? "Die Quellenangabe" : "Die Quellenangaben"} ${named} ${one ? "verwies" : "verwiesen"} schon im früheren Ergebnis auf keine Quelle und ${one ? "wurde" : "wurden"} nicht übernommen.`,
    en: `${one ? "The citation" : "The citations"} ${named} named no source in the earlier result either and ${one ? "was" : "were"} not carried over.`,
  });
}

/** A text with each marker naming the new run's passage, or left out (blanks closed up). */
function renumbered(text: string, number: (written: number) => number): string {
  const marked = replaceMarkers(text, (written) => `[S${number(written)}]`);
  const dropped = markerSpans(marked).filter((span) => span.number === DROPPED);
  return dropped.length === 0 ? marked : removeSpans(marked, dropped);
}

function renumberedBlock(block: DocumentBlock, number: (written: number) => number): DocumentBlock {
  const text = (value: string) => renumbered(value, number);
  switch (block.type) {
    case "heading":
    case "paragraph":
    case "quote":
      return { ...block, text: text(block.text) };
    case "list":
      return { ...block, items: block.items.map(text) };
    case "table":
      return {
        ...block,
        headers: block.headers.map(text),
        rows: block.rows.map((row) => row.map(text)),
      };
    default:
      return block;
  }
}

export function revisionMaterials(
  document: TavroDocument,
  sources: readonly StoredSource[],
): RevisionMaterials {
  const passages: CarriedPassage[] = [];
  const warnings: string[] = [];
  // Place in the sources list (1, 2, …) → the passage's number in the new run.
  const carried = new Map<number, number>();
  document.sourceRefs.forEach((reference, index) => {
    const id = reference.contextId.toLowerCase();
    const source = sources.find((entry) => entry.context.id.toLowerCase() === id);
    if (source === undefined || source.context.hash !== reference.hash) {
      warnings.push(lostWarning(index + 1, reference, source !== undefined));
      return;
    }
    const passage = passageOf(reference, source);
    let at = passages.findIndex((known) => samePassage(known, passage));
    if (at < 0) at = passages.push(passage) - 1;
    carried.set(index + 1, at + 1);
  });

  // Written marker → place in the list → new passage; a marker the list had no entry for was
  // printed as written and is named too.
  const places = citationNumbers(document);
  const unlisted = new Set<string>();
  const number = (written: number) => {
    const place = places.get(written);
    const passage = place === undefined ? undefined : carried.get(place);
    if (passage !== undefined) return passage;
    if (place === undefined && document.sourceRefs.length > 0) unlisted.add(`[S${written}]`);
    return DROPPED;
  };
  const blocks = withoutOwnSourcesList(document).map((block) => renumberedBlock(block, number));
  if (unlisted.size > 0) warnings.push(unlistedWarning([...unlisted]));

  const markdown = documentToMarkdown(
    { ...document, blocks, sourceRefs: [] },
    { includeTitle: true },
  );
  const sourceIds = [...new Set(passages.map((passage) => passage.contextId))];
  return { markdown, passages, sourceIds, warnings };
}
