// Citation markers as the Markdown reader takes them. The reader, the document's numbering and
// the agent that turns an answer's markers into citations all read them here, so that they
// agree on every marker: one marker per bracket ("[S1]"); a bracketed list or range
// ("[S1, S3]", "[S2–4]") and a lenticular mark ("【S1】") stand for one marker per source;
// nothing inside fenced code, code spans, link targets or bare addresses counts.
import { closesFence, isBlank, openingFence, type Fence } from "./lines";
import { outsideCode, type OutsideRule } from "./outsideCode";
import { markdownWrapper } from "./prepass";

/**
 * Whether parenthesised citations such as (S1) are taken as citation marks: only in texts that
 * also cite in brackets, so that ordinary parentheses stay as written elsewhere.
 */
export type CitationMode = "bracketed-only" | "parenthesised-too";

const BRACKETED_CITATION = /\[\s*S\d{1,3}\s*[\],;–—-]|【\s*S\d{1,3}/;

export function citationModeOf(text: string): CitationMode {
  return BRACKETED_CITATION.test(text) ? "parenthesised-too" : "bracketed-only";
}

/** Most sources one list or range may stand for; a longer one stays as written. */
const GROUP_LIMIT = 50;

const FURTHER = String.raw`\s*[,;–—-]\s*S?\d{1,3}`;
const BRACKETED_GROUP = new RegExp(String.raw`\[\s*S\d{1,3}(?:${FURTHER})+\s*\]`, "g");
const PARENTHESISED_GROUP = new RegExp(String.raw`\(\s*S\d{1,3}(?:${FURTHER})*\s*\)`, "g");
const LENTICULAR = /【\s*S(\d{1,3})\s*】/g;
const GROUP_PARTS = /(\d{1,3})|([,;–—-])/g;

/**
 * The source numbers a written list or range names, in order: "S1, S3" → 1, 3; "S2–4" and
 * "S2-S4" → 2, 3, 4. Undefined for a range that does not run upwards, or for more than 50
 * sources, which the text then keeps as written.
 */
export function groupNumbers(group: string): number[] | undefined {
  const numbers: number[] = [];
  let range = false;
  for (const [, digits, separator] of group.matchAll(GROUP_PARTS)) {
    if (separator !== undefined) {
      range = separator !== "," && separator !== ";";
      continue;
    }
    const number = Number(digits);
    const previous = numbers[numbers.length - 1];
    if (range && previous !== undefined) {
      if (number <= previous || number - previous > GROUP_LIMIT) return undefined;
      for (let next = previous + 1; next <= number; next += 1) numbers.push(next);
    } else numbers.push(number);
    if (numbers.length > GROUP_LIMIT) return undefined;
    range = false;
  }
  return numbers;
}

function oneMarkerEach(group: string): string {
  const numbers = groupNumbers(group);
  return numbers === undefined ? group : numbers.map((number) => `[S${number}]`).join("");
}

/**
 * Lenticular marks, bracketed lists and ranges written as one bracketed marker per source
 * ("[S1, S3]" → "[S1][S3]"); parenthesised ones only when `mode` takes them.
 */
export function normaliseCitations(text: string, mode: CitationMode): string {
  let result = text.replace(LENTICULAR, "[S$1]").replace(BRACKETED_GROUP, oneMarkerEach);
  if (mode === "parenthesised-too") result = result.replace(PARENTHESISED_GROUP, oneMarkerEach);
  return result;
}

// Escapes and code spans are passed over whole, so a marker inside them is never read.
const MARKER_OR_LITERAL = /\\[\\`*[\]]|`(?:\\[\s\S]|[^`\\])+`|\[S(\d{1,3})\]/g;

/** The source number of every marker in a block's text, in order, repeats included. */
export function markerNumbers(text: string): number[] {
  if (!text.includes("[S")) return [];
  const numbers: number[] = [];
  for (const match of text.matchAll(MARKER_OR_LITERAL)) {
    if (match[1] !== undefined) numbers.push(Number(match[1]));
  }
  return numbers;
}

/** The text with each marker replaced by what `replace` makes of its source number. */
export function replaceMarkers(
  text: string,
  replace: (number: number, marker: string) => string,
): string {
  if (!text.includes("[S")) return text;
  return text.replace(MARKER_OR_LITERAL, (whole, written: string | undefined) =>
    written === undefined ? whole : replace(Number(written), whole),
  );
}

/**
 * `rule` applied to raw Markdown where the reader looks for markers: outside fenced code (a
 * Markdown fence around a whole document does not count, as for the reader), code spans, link
 * targets and bare addresses. Lines between blank lines are handed over together, since a code
 * span may run over a line break; `offset` is the part's place in the whole text.
 */
export function outsideMarkdownCode(markdown: string, rule: OutsideRule): string {
  const lines = markdown.split("\n");
  const wrapper = markdownWrapper(lines);
  let result = "";
  let copied = 0;
  let chunkStart: number | undefined;
  let chunkEnd = 0;
  const flush = () => {
    if (chunkStart === undefined) return;
    const start = chunkStart;
    result += markdown.slice(copied, start);
    result += outsideCode(markdown.slice(start, chunkEnd), (part, at) => rule(part, start + at));
    copied = chunkEnd;
    chunkStart = undefined;
  };
  let fence: Fence | undefined;
  let lineStart = 0;
  lines.forEach((line, index) => {
    const lineEnd = lineStart + line.length;
    if (fence !== undefined) {
      if (closesFence(line, fence)) fence = undefined;
    } else if (index === wrapper?.[0] || index === wrapper?.[1] || isBlank(line)) {
      flush();
    } else {
      fence = openingFence(line);
      if (fence !== undefined) flush();
      else {
        chunkStart ??= lineStart;
        chunkEnd = lineEnd;
      }
    }
    lineStart = lineEnd + 1;
  });
  flush();
  return result + markdown.slice(copied);
}

/**
 * Raw Markdown with every list, range and lenticular mark outside code written one marker per
 * bracket, as the reader will read it.
 */
export function canonicalCitations(markdown: string): string {
  if (!/[【[(]\s*S\d/.test(markdown)) return markdown;
  const mode = citationModeOf(markdown);
  return outsideMarkdownCode(markdown, (part) => normaliseCitations(part, mode));
}

export type MarkerSpan = { start: number; end: number; number: number };

const MARKER_OR_ESCAPE = /\\[\s\S]|\[S(\d{1,3})\]/g;

/** Where each marker of raw Markdown (one per bracket) stands outside code, in order. */
export function markerSpans(markdown: string): MarkerSpan[] {
  const spans: MarkerSpan[] = [];
  if (!markdown.includes("[S")) return spans;
  outsideMarkdownCode(markdown, (part, offset) => {
    for (const match of part.matchAll(MARKER_OR_ESCAPE)) {
      if (match[1] === undefined) continue;
      const start = offset + match.index;
      spans.push({ start, end: start + match[0].length, number: Number(match[1]) });
    }
    return part;
  });
  return spans;
}
