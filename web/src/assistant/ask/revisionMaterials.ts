// What a run reads of an earlier result: the revision of a finished result, or an earlier
// result the agent reads back. An earlier result is material to read, never a passage to cite:
// the passages it cited go in beside it (a revision's open the new run's passage list, S1, S2,
// … in the order of the result's sources list), and its text is given with each marker
// renumbered to the passage it names in the run. A model that copies a marker from the earlier
// text so cites the same student source again, never the earlier result. A citation whose
// source is no longer there, has changed, or is itself a Tavro result cannot be carried over:
// its marker is left out of the text and the run names it in a warning.
import {
  documentToMarkdown,
  type DocumentBlock,
  type SourceReference,
  type TavroDocument,
} from "../../documents";
import { markerSpans, removeSpans, replaceMarkers } from "../../documents/markdown/citationMarkers";
import { sourceReferenceParts } from "../../documents/markdown/sources";
import { citationNumbers, referenceMarker } from "../../documents/model/sections";
import { currentLanguage, localized } from "../../i18n/language";
import { isResultCopy } from "../../workspace/resultCopies";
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
export type Revision = Pick<RevisionMaterials, "passages" | "warnings"> & {
  /** The revised result. */
  documentId: string;
  /** The source the revised result was given as: read, never cited. */
  resultSourceIds: string[];
  /**
   * The revised result as the run reads it: material of this run alone, never stored among
   * the student's sources.
   */
  material?: StoredSource;
};

/** Why a run reads the earlier result: to revise it, or as an earlier result the AI looks up. */
export type Reading = "revision" | { title: string };

/**
 * Whether a source is a Tavro result given to a run (a revision's text, also one stored by an
 * earlier version): such a source is read, never cited.
 */
export const isResultSource = isResultCopy;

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

type Lost = "gone" | "changed" | "result";

const LOST_REASON = {
  gone: {
    de: "Die Quelle ist nicht mehr unter deinen Unterlagen.",
    en: "the source is no longer among your materials.",
  },
  changed: { de: "Die Quelle wurde inzwischen geändert.", en: "the source has changed since." },
  result: {
    de: "Sie verwies auf ein früheres Tavro-Ergebnis, nicht auf deine Unterlagen.",
    en: "it named an earlier Tavro result, not one of your materials.",
  },
} as const;

/** Where the citation was to go: into the revision, or into a run that read the result. */
function carriedInto(reading: Reading): { de: string; en: string } {
  return reading === "revision"
    ? { de: "in die Überarbeitung", en: "into the revision" }
    : { de: `aus „${reading.title}“`, en: `over from “${reading.title}”` };
}

function lostWarning(
  shown: number,
  reference: SourceReference,
  lost: Lost,
  reading: Reading,
): string {
  const name = sourceReferenceParts(reference, currentLanguage()).label;
  const into = carriedInto(reading);
  return localized({
    de: `Die Quellenangabe ${shown} („${name}“) ließ sich nicht ${into.de} übernehmen: ${LOST_REASON[lost].de}`,
    en: `The citation ${shown} (“${name}”) could not be carried ${into.en}: ${LOST_REASON[lost].en}`,
  });
}

function unlistedWarning(markers: readonly string[], reading: Reading): string {
  const named = markers.slice(0, 6).join(", ");
  const one = markers.length === 1;
  const from =
    reading === "revision"
      ? { de: "", en: "" }
      : { de: ` aus „${reading.title}“`, en: ` from “${reading.title}”` };
  return localized({
    de: `${one ? "Die Quellenangabe" : "Die Quellenangaben"} ${named} ${one ? "verwies" : "verwiesen"} schon im früheren Ergebnis auf keine Quelle und ${one ? "wurde" : "wurden"}${from.de} nicht übernommen.`,
    en: `${one ? "The citation" : "The citations"} ${named} named no source in the earlier result either and ${one ? "was" : "were"} not carried over${from.en}.`,
  });
}

/**
 * For a result whose sources list does not name the marker of each entry (a cloud answer) and
 * whose text cites a different number of sources: the list names the sources, but not which
 * marker stands for which.
 */
function unmatchedWarning(markers: readonly string[], reading: Reading): string {
  const named = markers.slice(0, 6).join(", ");
  const one = markers.length === 1;
  const into = carriedInto(reading);
  return localized({
    de: `${one ? "Die Quellenangabe" : "Die Quellenangaben"} ${named} ${one ? "ließ" : "ließen"} sich nicht ${into.de} übernehmen: Das Quellenverzeichnis des früheren Ergebnisses sagt nicht, welcher seiner Einträge gemeint ist.`,
    en: `${one ? "The citation" : "The citations"} ${named} could not be carried ${into.en}: the earlier result's sources list does not say which of its entries ${one ? "it names" : "they name"}.`,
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

/**
 * The earlier result as a run reads it. `cite` gives the run's number of a carried passage;
 * without it the passages are numbered 1, 2, … in the order of the result's sources list, as a
 * revision's open its passage list.
 */
export function revisionMaterials(
  document: TavroDocument,
  sources: readonly StoredSource[],
  reading: Reading = "revision",
  cite?: (passage: CarriedPassage) => number,
): RevisionMaterials {
  const passages: CarriedPassage[] = [];
  const warnings: string[] = [];
  // Place in the sources list (1, 2, …) → the passage's number in the new run.
  const carried = new Map<number, number>();
  document.sourceRefs.forEach((reference, index) => {
    const id = reference.contextId.toLowerCase();
    const source = sources.find((entry) => entry.context.id.toLowerCase() === id);
    const lost: Lost | undefined =
      source === undefined
        ? "gone"
        : isResultSource(source.context)
          ? "result"
          : source.context.hash !== reference.hash
            ? "changed"
            : undefined;
    if (lost !== undefined || source === undefined) {
      warnings.push(lostWarning(index + 1, reference, lost ?? "gone", reading));
      return;
    }
    const passage = passageOf(reference, source);
    let at = passages.findIndex((known) => samePassage(known, passage));
    if (at < 0) at = passages.push(passage) - 1;
    if (cite === undefined) carried.set(index + 1, at + 1);
    else carried.set(index + 1, cite(passages[at]!));
  });

  // Written marker → place in the list → new passage; a marker the list had no entry for was
  // printed as written and is named too.
  const places = citationNumbers(document);
  // Without a marker on any entry, the list names its sources in the order first cited only
  // when the text cites as many: otherwise no marker can be matched to its entry.
  const unnamed =
    document.sourceRefs.length > 0 &&
    document.sourceRefs.every((reference) => referenceMarker(reference) === undefined) &&
    places.size === 0;
  const unlisted = new Set<string>();
  const number = (written: number) => {
    const place = places.get(written);
    const passage = place === undefined ? undefined : carried.get(place);
    if (passage !== undefined) return passage;
    if (place === undefined && document.sourceRefs.length > 0) unlisted.add(`[S${written}]`);
    return DROPPED;
  };
  const blocks = document.blocks.map((block) => renumberedBlock(block, number));
  if (unlisted.size > 0)
    warnings.push(
      unnamed ? unmatchedWarning([...unlisted], reading) : unlistedWarning([...unlisted], reading),
    );

  const markdown = documentToMarkdown(
    { ...document, blocks, sourceRefs: [] },
    { includeTitle: true },
  );
  const sourceIds = [...new Set(passages.map((passage) => passage.contextId))];
  return { markdown, passages, sourceIds, warnings };
}
