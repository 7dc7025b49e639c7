// Turning the final answer's markers ("[S3]") into citations. A marker is kept only when the
// model has really seen that passage; invented ones are removed from the text.
import { CitationSchema, type Citation } from "../cloud/citation";
import { localized } from "../../i18n/language";
import type { Evidence } from "../evidence";
import { cutText, removeMarkers } from "../text";

const MARKER = /\[S(\d+)\]/g;
const LABEL = 240;

/** Removes reasoning the model wrote inline: "<think>" up to "</think>" or the end. */
export function stripThinkTags(text: string): string {
  return text.replace(/<think>[\s\S]*?(?:<\/think>|$)/g, "").replace(/^\s*<\/think>/, "");
}

/** The text without markers whose passage is not in the evidence list. */
export function removeUnbackedMarkers(text: string, evidence: readonly Evidence[]): string {
  const known = new Set(evidence.map((item) => item.id));
  return removeMarkers(text, MARKER, (marker) => !known.has(marker.slice(1, -1)));
}

/** One citation per distinct backed marker, in order of first appearance. */
export function collectCitations(text: string, evidence: readonly Evidence[]): Citation[] {
  const byId = new Map(evidence.map((item) => [item.id, item]));
  const seen = new Set<string>();
  const citations: Citation[] = [];
  for (const match of text.matchAll(MARKER)) {
    const id = `S${match[1]}`;
    const item = byId.get(id);
    if (item === undefined || seen.has(id)) continue;
    seen.add(id);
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
