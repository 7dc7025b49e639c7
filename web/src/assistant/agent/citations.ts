// Turning the final answer's markers ("[S3]") into citations. The answer is read the way its
// result document will be: a list ("[S1, S3]") or range ("[S2–4]") stands for one marker per
// source, and nothing inside code counts; a parenthesised mark ("(S7)") counts once it names a
// passage the model saw. A marker is kept only when the model has really seen that passage;
// invented ones are removed from the text.
import {
  canonicalCitations,
  markerSpans,
  removeSpans,
} from "../../documents/markdown/citationMarkers";
import { parseMarkdown } from "../../documents/markdown/parse";
import { citedSources } from "../../documents/model/sections";
import { CitationSchema, type Citation } from "../cloud/citation";
import { localized } from "../../i18n/language";
import type { Evidence } from "../evidence";
import { cutText } from "../text";

const LABEL = 240;

/** Removes reasoning the model wrote inline: "<think>" up to "</think>" or the end. */
export function stripThinkTags(text: string): string {
  return text.replace(/<think>[\s\S]*?(?:<\/think>|$)/g, "").replace(/^\s*<\/think>/, "");
}

/**
 * The text with one marker per bracket, as the document will hold it, and without the markers
 * whose passage is not in the evidence list.
 */
export function removeUnbackedMarkers(text: string, evidence: readonly Evidence[]): string {
  const known = new Set(evidence.map((item) => item.id));
  const canonical = canonicalCitations(text, (number) => known.has(`S${number}`));
  const unbacked = markerSpans(canonical).filter((span) => !known.has(`S${span.number}`));
  return unbacked.length === 0 ? canonical : removeSpans(canonical, unbacked);
}

/** The source numbers the Markdown cites, each once, in the order its document reads them. */
function citedNumbers(markdown: string): number[] {
  try {
    return citedSources(parseMarkdown(markdown));
  } catch {
    // Too long to become a document: the markers as they stand in the text.
    return [...new Set(markerSpans(canonicalCitations(markdown)).map((span) => span.number))];
  }
}

/**
 * One citation per source the Markdown cites with a backed marker, in the order its document
 * first cites them, which is the order of its sources list.
 */
export function collectCitations(markdown: string, evidence: readonly Evidence[]): Citation[] {
  const byId = new Map(evidence.map((item) => [item.id, item]));
  const citations: Citation[] = [];
  for (const number of citedNumbers(markdown)) {
    const id = `S${number}`;
    const item = byId.get(id);
    if (item === undefined) continue;
    let label = `${id} · ${item.name}`;
    if (item.page !== undefined) label += ` · ${localized({ de: "S.", en: "p." })} ${item.page}`;
    const citation: Citation = {
      contextId: item.contextId,
      quote: item.quote,
      label: cutText(label, LABEL),
    };
    if (item.page !== undefined) citation.page = item.page;
    citation.sourceHash = item.hash;
    if (item.sourceUrl !== undefined) citation.sourceUrl = item.sourceUrl;
    if (item.retrievedAt !== undefined) citation.retrievedAt = item.retrievedAt;
    // A record that would not pass the shared check later is not handed on at all.
    const checked = CitationSchema.safeParse(citation);
    if (checked.success) citations.push(checked.data);
  }
  return citations;
}
