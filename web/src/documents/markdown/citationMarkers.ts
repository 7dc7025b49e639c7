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

// Inside a mark a model may put blanks and write a small "s": "[ s5 ]" is "[S5]".
const BLANK = String.raw`[ \t\u00a0]*`;
const S = "[Ss]";
const NUMBER = String.raw`\d{1,3}`;
const FURTHER = String.raw`${BLANK}[,;–—-]${BLANK}(?:${S}${BLANK})?${NUMBER}`;
const GROUP = String.raw`${BLANK}${S}${BLANK}${NUMBER}(?:${FURTHER})*${BLANK}`;

// In parentheses only a capital "S" cites ("(S2)", "(S1, S9)"): "(s1)" is a variable's name.
const PARENTHESISED_FURTHER = String.raw`${BLANK}[,;–—-]${BLANK}(?:S${BLANK})?${NUMBER}`;
const PARENTHESISED_INSIDE = String.raw`${BLANK}S${BLANK}${NUMBER}(?:${PARENTHESISED_FURTHER})*${BLANK}`;

const BRACKETED_CITATION = new RegExp(
  String.raw`\[${BLANK}${S}${BLANK}${NUMBER}${BLANK}[\],;–—-]|【${BLANK}${S}${BLANK}\d`,
);
const MAY_CITE = new RegExp(
  String.raw`[【[]${BLANK}${S}${BLANK}\d|\[\^${S}\d|\(${BLANK}S${BLANK}\d`,
);
// A bracketed mark directly followed by "(" is a link's text, not a citation. A mark in
// footnote form ("[^S5]") cites like "[S5]": the model meant its passage, not a footnote.
const BRACKETED_GROUP = new RegExp(String.raw`\[${GROUP}\](?!\()`, "g");
const FOOTNOTE_FORM = new RegExp(String.raw`\[\^${S}(${NUMBER})\](?![(:])`, "g");
const PARENTHESISED_GROUP = new RegExp(String.raw`\(${PARENTHESISED_INSIDE}\)`, "g");
const LENTICULAR_GROUP = new RegExp(String.raw`【${GROUP}】`, "g");
const GROUP_PARTS = /(\d{1,3})|([,;–—-])/g;

/** Whether the text may hold a citation mark of any form; most texts hold none. */
export function mayHoldCitations(text: string): boolean {
  return MAY_CITE.test(text);
}

/**
 * The mode a text is read in. `given` (the agent's answers) names the passages the model saw: a
 * parenthesised mark naming one of them makes the text cite in parentheses too, also when it
 * has no bracketed mark.
 */
export function citationModeOf(text: string, given?: (number: number) => boolean): CitationMode {
  if (!mayHoldCitations(text)) return "bracketed-only";
  // Only marks outside code count: a bracket in a code span cites nothing.
  let bracketed = false;
  outsideMarkdownCode(text, (part) => {
    bracketed ||= BRACKETED_CITATION.test(part);
    return part;
  });
  if (bracketed) return "parenthesised-too";
  if (given === undefined || !text.includes("(")) return "bracketed-only";
  for (const [group] of text.matchAll(PARENTHESISED_GROUP)) {
    if (groupNumbers(group.slice(1, -1))?.some(given) === true) return "parenthesised-too";
  }
  return "bracketed-only";
}

/** Most sources one list or range may stand for; a longer one stays as written. */
const GROUP_LIMIT = 50;

/**
 * The source numbers a written list or range names, in order, each once: "S1, S3" → 1, 3;
 * "S2–4" and "S2-S4" → 2, 3, 4; a range written backwards is the same set ("S8–S7" → 7, 8);
 * "S7, S7" → 7. Undefined for more than 50 sources, which the text then keeps as written.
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
      const low = Math.min(previous, number);
      const high = Math.max(previous, number);
      if (high - low > GROUP_LIMIT) return undefined;
      numbers.pop();
      for (let next = low; next <= high; next += 1) numbers.push(next);
    } else numbers.push(number);
    if (numbers.length > GROUP_LIMIT * 2) return undefined;
    range = false;
  }
  const once = [...new Set(numbers)];
  return once.length > GROUP_LIMIT ? undefined : once;
}

function oneMarkerEach(group: string): string {
  const numbers = groupNumbers(group.slice(1, -1));
  return numbers === undefined ? group : numbers.map((number) => `[S${number}]`).join("");
}

/**
 * Every mark written one bracketed marker per source: lenticular marks, blanks and a small "s"
 * inside the brackets, lists and ranges ("[S1, S3]" → "[S1][S3]", "[ s5 ]" → "[S5]");
 * parenthesised ones only when `mode` takes them.
 */
export function normaliseCitations(text: string, mode: CitationMode): string {
  let result = text
    .replace(LENTICULAR_GROUP, oneMarkerEach)
    .replace(BRACKETED_GROUP, oneMarkerEach)
    .replace(FOOTNOTE_FORM, (_form, digits: string) => `[S${Number(digits)}]`);
  if (mode === "parenthesised-too") result = result.replace(PARENTHESISED_GROUP, oneMarkerEach);
  return result;
}

/**
 * A pattern of the marks as the reader leaves them ("[S3]", the number captured), for text
 * whose escapes and code are already resolved, as the views draw it.
 */
export function shownMarkerPattern(): RegExp {
  return /\[S(\d{1,3})\]/g;
}

// Escapes and code spans are passed over whole, so a marker inside them is never read; a marker
// directly followed by "(" is a link's text, as the reader and the editor take it.
const MARKER_OR_LITERAL = /\\[\\`*[\]]|`(?:\\[\s\S]|[^`\\])+`|\[S(\d{1,3})\](?!\()/g;

// A marker of an inline text as a token that inline parsing leaves whole: the writers read the
// markers here, before escapes are resolved, so "\[S1\]" and "`[S1]`" stay as written.
const TOKEN_SOURCE = "\uE000(\\d{1,3})\uE001";

/**
 * An inline Markdown text with each marker (outside escapes and code spans) as a token that
 * `parseInline` keeps whole, for the writers that draw markers as numbers: a marker is told
 * from an escaped "\[S1\]" or a code span only before escapes and code are resolved.
 */
export function withCitationTokens(text: string): string {
  return replaceMarkers(text, (number) => `\uE000${number}\uE001`);
}

/** The tokens of `withCitationTokens` (the number captured), with the blanks before them. */
export function citationTokenPattern(blanksBefore = false): RegExp {
  return new RegExp(`${blanksBefore ? "\\s*" : ""}${TOKEN_SOURCE}`, "g");
}

/** The text with each token written as its marker again, or as `shown` makes it. */
export function writtenTokens(text: string, keep?: (number: number) => boolean): string {
  if (!text.includes("\uE000")) return text;
  return text.replace(citationTokenPattern(), (token, digits: string) =>
    keep?.(Number(digits)) === true ? token : `[S${digits}]`,
  );
}

/** The source number of every marker in a block's text, in order, repeats included. */
export function markerNumbers(text: string): number[] {
  if (!text.includes("[S")) return [];
  const numbers: number[] = [];
  for (const match of text.matchAll(MARKER_OR_LITERAL)) {
    if (match[1] !== undefined) numbers.push(Number(match[1]));
  }
  return numbers;
}

const LINKED_MARKER = /\\[\\`*[\]]|`(?:\\[\s\S]|[^`\\])+`|\[S(\d{1,3})\](?=\()/g;

/**
 * The markers of a block's text written as a link's text ("[S1](https://…)"), in order: every
 * writer prints them as the link they are, never as a citation.
 */
export function linkedMarkers(text: string): string[] {
  if (!text.includes("[S")) return [];
  const markers: string[] = [];
  for (const match of text.matchAll(LINKED_MARKER)) {
    if (match[1] !== undefined) markers.push(`[S${match[1]}]`);
  }
  return markers;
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
export function canonicalCitations(markdown: string, given?: (number: number) => boolean): string {
  if (!mayHoldCitations(markdown)) return markdown;
  const mode = citationModeOf(markdown, given);
  return outsideMarkdownCode(markdown, (part) => normaliseCitations(part, mode));
}

/**
 * An inline text (a block's text or a cell) without its markers, the blanks before them closed
 * up; escaped marks and code spans stay as written.
 */
export function withoutMarkers(text: string): string {
  if (!text.includes("[S")) return text;
  const spans: { start: number; end: number }[] = [];
  for (const match of text.matchAll(MARKER_OR_LITERAL)) {
    if (match[1] !== undefined)
      spans.push({ start: match.index, end: match.index + match[0].length });
  }
  return spans.length === 0 ? text : removeSpans(text, spans);
}

/** The source of a pattern for a run of markers with blanks between ("[S1] [S2]"). */
export const MARKER_RUN = String.raw`(?:\s*\[S\d{1,3}\])*`;

export type MarkerSpan = { start: number; end: number; number: number };

const MARKER_OR_ESCAPE = /\\[\s\S]|\[S(\d{1,3})\](?!\()/g;

/** Where each marker of raw Markdown (one per bracket) stands outside code, in order. */
export function markerSpans(markdown: string): MarkerSpan[] {
  const spans: MarkerSpan[] = [];
  if (!markdown.includes("[S")) return spans;
  outsideMarkdownCode(markdown, (part, offset) => {
    for (const match of part.matchAll(MARKER_OR_ESCAPE)) {
      if (match[1] === undefined) continue;
      const start = offset + match.index;
      const end = start + match[0].length;
      // The part ends before a link's target: a marker right before it is the link's text.
      if (markdown[end] === "(") continue;
      spans.push({ start, end, number: Number(match[1]) });
    }
    return part;
  });
  return spans;
}

/**
 * Removes the stretches `spans` names (in order, not overlapping) and closes up the blanks around
 * them: "nutzt. [S9] Dabei" becomes "nutzt. Dabei", "cell [S9]." becomes "cell.". A blank after
 * a stretch stays only between two words, never at a line start or before punctuation.
 */
export function removeSpans(
  text: string,
  spans: readonly { start: number; end: number }[],
): string {
  let result = "";
  let copied = 0;
  spans.forEach((span, index) => {
    if (span.start < copied) return;
    let start = span.start;
    while (start > copied && (text[start - 1] === " " || text[start - 1] === "\t")) start -= 1;
    let end = span.end;
    while (text[end] === " " || text[end] === "\t") end += 1;
    const lineStart = start === 0 || text[start - 1] === "\n";
    const next = text[end];
    const wordFollows = next !== undefined && /[^\s.,;:!?)\]]/.test(next);
    const blanks = start < span.start || end > span.end;
    // A blank between the marker and a following marker is the next removal's to judge.
    const nextIsRemoved = spans[index + 1]?.start === end;
    result += text.slice(copied, start);
    if (blanks && !lineStart && wordFollows && !nextIsRemoved) result += " ";
    copied = end;
  });
  return result + text.slice(copied);
}

/**
 * Raw Markdown without its citation marks, read as the reader reads them (every form, outside
 * code), the blanks around each closed up: for texts that show no sources (the conversation, the
 * bar, a title).
 */
export function withoutCitations(markdown: string): string {
  const canonical = canonicalCitations(markdown);
  const spans = markerSpans(canonical);
  return spans.length === 0 ? canonical : removeSpans(canonical, spans);
}
