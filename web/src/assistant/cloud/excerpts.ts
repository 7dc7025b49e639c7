// Each source cut down to the passages that matter for the question before it goes to the
// cloud: the best pages of a paged source, else the best pieces of its text, in reading order.
import { currentLanguage } from "../../i18n/language";
import type { ContextItem } from "../../context/contextItem";
import { lowerDe } from "../text";

const STOP_WORDS = new Set(
  (
    "bitte eine einen erstelle erkläre dokument welche dieser diese einem wichtigsten " +
    "the and for with this that these those what which who how why when where are was were " +
    "does did can could would should you your from about into there their they them its but " +
    "any some have has had please explain describe create make write give tell summarize " +
    "summarise document documents important most"
  ).split(" "),
);

const PAGE_LIMIT = 5_000;
const PIECE = 2_000;
const PIECES_KEPT = 6;

/** The prompt's search terms, each as often as it occurs. */
export function searchTerms(prompt: string): string[] {
  return [...lowerDe(prompt).matchAll(/[\p{L}\p{N}]{3,}/gu)]
    .map((match) => match[0])
    .filter((word) => !STOP_WORDS.has(word));
}

function scoreOf(terms: readonly string[], text: string): number {
  const lower = lowerDe(text);
  return terms.reduce((score, term) => score + (lower.includes(term) ? 1 : 0), 0);
}

function excerptPages(
  item: ContextItem,
  terms: readonly string[],
  selected: readonly number[] | undefined,
  budget: number,
): ContextItem {
  const english = currentLanguage() === "en";
  const pages = (item.pages ?? []).filter(
    (page) => selected === undefined || selected.includes(page.number),
  );
  const keep = Math.max(1, Math.min(8, Math.floor(budget / 1_000)));
  const kept = pages
    .map((page) => ({ page, score: scoreOf(terms, page.text) }))
    .sort((a, b) => b.score - a.score || a.page.number - b.page.number)
    .slice(0, keep)
    .map(({ page }) => page)
    .sort((a, b) => a.number - b.number);
  const limit = Math.max(
    0,
    Math.min(PAGE_LIMIT, Math.floor((budget - 200) / Math.max(1, kept.length))),
  );
  const cut = kept.map((page) => ({ number: page.number, text: page.text.slice(0, limit) }));
  const numbers = cut.map((page) => page.number).join(", ");
  const scope = english
    ? cut.length === 1
      ? `Text excerpt from page ${numbers} · up to ${limit} characters`
      : `Text excerpts from pages ${numbers} · up to ${limit} characters per page`
    : `Textauszüge aus Seiten ${numbers} · maximal ${limit} Zeichen je Seite`;
  const { textSegments: _segments, ...rest } = item;
  void _segments;
  return {
    ...rest,
    pages: cut,
    text: cut
      .map((page) => `${english ? "Page" : "Seite"} ${page.number}\n${page.text}`)
      .join("\n\n"),
    scope: scope.slice(0, 500),
  };
}

type Piece = { segment: number; start: number; end: number; order: number; score: number };

function excerptText(item: ContextItem, terms: readonly string[], budget: number): ContextItem {
  const segments =
    item.textSegments !== undefined && item.textSegments.length > 0
      ? item.textSegments
      : [{ start: 0, end: item.text.length }];
  const pieces: Piece[] = [];
  segments.forEach((segment, index) => {
    for (let start = segment.start; start < segment.end; start += PIECE) {
      const end = Math.min(segment.end, start + PIECE);
      pieces.push({
        segment: index,
        start,
        end,
        order: pieces.length,
        score: scoreOf(terms, item.text.slice(start, end)),
      });
    }
  });
  const kept = [...pieces]
    .sort((a, b) => b.score - a.score || a.order - b.order)
    .slice(0, PIECES_KEPT)
    .sort((a, b) => a.order - b.order);
  const merged: Piece[] = [];
  for (const piece of kept) {
    const last = merged.at(-1);
    if (last !== undefined && last.segment === piece.segment && last.end === piece.start)
      last.end = piece.end;
    else merged.push({ ...piece });
  }
  let text = "";
  const ranges: { start: number; end: number }[] = [];
  for (const piece of merged) {
    const separator = text === "" ? "" : "\n\n";
    const room = budget - text.length - separator.length;
    if (room <= 0) break;
    const part = item.text.slice(piece.start, Math.min(piece.end, piece.start + room));
    const start = text.length + separator.length;
    text += separator + part;
    ranges.push({ start, end: text.length });
    if (part.length < piece.end - piece.start) break;
  }
  const result: ContextItem = { ...item, text };
  delete result.textSegments;
  const nonEmpty = ranges.filter((range) => range.end > range.start);
  if (nonEmpty.length > 1) result.textSegments = nonEmpty.slice(0, 20);
  if (text.length < item.text.length) {
    const note =
      currentLanguage() === "en"
        ? `relevant excerpts (${text.length} characters)`
        : `relevante Textauszüge (${text.length} Zeichen)`;
    result.scope = `${item.scope} · ${note}`.slice(0, 500);
  }
  return result;
}

/** A shortened copy of `item` for a request with `prompt`, within `budget` characters. */
export function selectContextExcerpts(
  item: ContextItem,
  prompt: string,
  selectedPages?: readonly number[],
  budget = 20_000,
): ContextItem {
  const terms = searchTerms(prompt);
  if (item.pages !== undefined && item.pages.length > 0)
    return excerptPages(item, terms, selectedPages, budget);
  return excerptText(item, terms, budget);
}
