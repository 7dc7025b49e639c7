// The excerpts the agent sees before it reads anything itself: for every selected source its
// best-matching chunk, then the next best ones overall, in reading order, numbered S1, S2, ….
import type { ContextItem } from "../../context/contextItem";
import type { Evidence } from "../evidence";
import { publicSourceUrl } from "../sources";
import { lowerDe, wordRuns } from "../text";

export type Excerpt = Evidence;

export type ExcerptRequest = { prompt: string; context: readonly ContextItem[] };

const QUERY_WORDS = 40;
const CHUNK = 1_200;
const STEP = 1_050;
const ONE_PER_SOURCE = 12;
const MOST = 20;

type Chunk = {
  item: ContextItem;
  order: number;
  page: number | undefined;
  quote: string;
  score: number;
};

function piecesOf(item: ContextItem): { page: number | undefined; text: string }[] {
  if (item.pages !== undefined && item.pages.length > 0) {
    return item.pages.map((page) => ({ page: page.number, text: page.text }));
  }
  if (item.textSegments !== undefined && item.textSegments.length > 0) {
    return item.textSegments.map((segment) => ({
      page: undefined,
      text: item.text.slice(segment.start, segment.end),
    }));
  }
  return [{ page: undefined, text: item.text }];
}

/** Overlapping windows: `size` characters starting every `step`, until one reaches the end. */
export function windows(
  text: string,
  size: number,
  step: number,
): { start: number; text: string }[] {
  const result: { start: number; text: string }[] = [];
  for (let start = 0; start < text.length; start += step) {
    result.push({ start, text: text.slice(start, start + size) });
    if (start + size >= text.length) break;
  }
  return result;
}

export function selectAgentExcerpts(request: ExcerptRequest): Excerpt[] {
  const words = wordRuns(lowerDe(request.prompt), QUERY_WORDS);
  const chunks: Chunk[] = [];
  for (const item of request.context) {
    if (item.selected === false) continue;
    for (const piece of piecesOf(item)) {
      for (const window of windows(piece.text, CHUNK, STEP)) {
        const quote = window.text.trim();
        if (quote === "") continue;
        const lower = lowerDe(quote);
        const score = words.filter((word) => lower.includes(word)).length;
        chunks.push({ item, order: chunks.length, page: piece.page, quote, score });
      }
    }
  }

  const ranked = [...chunks].sort((a, b) => b.score - a.score || a.order - b.order);
  const chosen = new Set<Chunk>();
  const covered = new Set<ContextItem>();
  for (const chunk of ranked) {
    if (chosen.size >= ONE_PER_SOURCE) break;
    if (covered.has(chunk.item)) continue;
    covered.add(chunk.item);
    chosen.add(chunk);
  }
  for (const chunk of ranked) {
    if (chosen.size >= MOST) break;
    chosen.add(chunk);
  }

  return [...chosen]
    .sort((a, b) => a.order - b.order)
    .map((chunk, index) => {
      const excerpt: Excerpt = {
        id: `S${index + 1}`,
        contextId: chunk.item.id,
        name: chunk.item.name,
        hash: chunk.item.hash,
        quote: chunk.quote,
      };
      if (chunk.page !== undefined) excerpt.page = chunk.page;
      const url = publicSourceUrl(chunk.item.source);
      if (url !== undefined) excerpt.sourceUrl = url;
      return excerpt;
    });
}
