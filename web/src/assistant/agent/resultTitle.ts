// Splitting an answer written as a document into its title and body: the first heading
// outside code and quotes gives the title. An answer wrapped whole in a Markdown fence is read
// as if the fence were not there, as the Markdown reader reads it.
import { withoutCitations } from "../../documents/markdown/citationMarkers";
import { markdownWrapper } from "../../documents/markdown/prepass";
import { localized } from "../../i18n/language";

const TITLE_MAX = 100;
const KEEP_AT_WORD_END = 0.6;

const FENCE = /^ {0,3}(`{3,}|~{3,})/;
const SETEXT_UNDERLINE = /^ {0,3}(?:=+|-+)[ \t]*$/;
const LIST_ITEM = /^ {0,3}(?:[-*+]|\d{1,9}[.)])(?:[ \t]|$)/;
const INDENTED = /^(?: {4}|\t)/;
const QUOTE = /^ {0,3}>/;

function isBlank(char: string | undefined): boolean {
  return char === " " || char === "\t";
}

/**
 * The text of an ATX heading line ("## Text ##"), or undefined. Read by hand: a pattern with a
 * lazy text between two runs of blanks backtracks quadratically on a heading followed by a long
 * run of spaces.
 */
function atxText(line: string): string | undefined {
  let at = 0;
  while (at < 3 && line[at] === " ") at += 1;
  const hashesStart = at;
  while (line[at] === "#") at += 1;
  const hashes = at - hashesStart;
  if (hashes < 1 || hashes > 6 || !isBlank(line[at])) return undefined;
  while (isBlank(line[at])) at += 1;
  const rest = line.slice(at);
  if (/[\n\r\u2028\u2029]/.test(rest)) return undefined;
  // The closing sequence: blanks, hashes, blanks at the end, counted back from the end.
  let end = rest.length;
  while (end > 0 && isBlank(rest[end - 1])) end -= 1;
  let closing = end;
  while (closing > 0 && rest[closing - 1] === "#") closing -= 1;
  if (closing < end && closing > 0 && isBlank(rest[closing - 1])) {
    end = closing;
    while (end > 0 && isBlank(rest[end - 1])) end -= 1;
  }
  return rest.slice(0, end);
}

type Heading = { text: string; startLine: number; endLine: number };

function findHeading(lines: readonly string[], from: number): Heading | undefined {
  let fence: string | undefined;
  for (let index = from; index < lines.length; index += 1) {
    const line = lines[index]!;
    const fenceMatch = FENCE.exec(line);
    if (fence !== undefined) {
      if (
        fenceMatch !== null &&
        fenceMatch[1]![0] === fence[0] &&
        fenceMatch[1]!.length >= fence.length
      ) {
        fence = undefined;
      }
      continue;
    }
    if (fenceMatch !== null) {
      fence = fenceMatch[1];
      continue;
    }
    if (line.trim() === "" || INDENTED.test(line) || QUOTE.test(line)) continue;
    const atx = atxText(line);
    if (atx !== undefined) return { text: atx, startLine: index, endLine: index };
    const next = lines[index + 1];
    if (next !== undefined && SETEXT_UNDERLINE.test(next) && !LIST_ITEM.test(line)) {
      return { text: line.trim(), startLine: index, endLine: index + 1 };
    }
  }
  return undefined;
}

function isControl(char: string): boolean {
  const code = char.codePointAt(0)!;
  return code < 0x20 || (code >= 0x7f && code <= 0x9f);
}

/** The heading's inline text as a plain title. */
function plainTitle(inline: string): string {
  const parts = inline.split(/(`+[^`]*?`+)/);
  const text = parts
    .map((part, index) => {
      if (index % 2 === 1) return part.replace(/^`+|`+$/g, "");
      // The title cites nothing: its markers go, read as the reader reads them.
      return withoutCitations(part)
        .replace(/\[\^[^\]]*\]/g, "")
        .replace(/!?\[([^\]]*)\]\([^)]*\)/g, "$1")
        .replace(/(?<![\p{L}\p{N}])(?:[*_]+|~~)(?=\S)|(?<=\S)(?:[*_]+|~~)(?![\p{L}\p{N}])/gu, "");
    })
    .join("");
  return [...text]
    .map((char) => (isControl(char) ? " " : char))
    .join("")
    .replace(/[\u200b-\u200f\u2028\u2029\u202a-\u202e\u2060-\u2064\u2066-\u2069\u061c\ufeff]/g, "")
    .replace(/\s+/g, " ")
    .trim()
    .normalize("NFC");
}

function shorten(title: string): { title: string; cut: boolean } {
  if (title.length <= TITLE_MAX) return { title, cut: false };
  const segmenter = new Intl.Segmenter(undefined, { granularity: "grapheme" });
  let kept = "";
  for (const { segment } of segmenter.segment(title)) {
    if (kept.length + segment.length >= TITLE_MAX) break;
    kept += segment;
  }
  const wordEnd = kept.search(/\s\S*$/);
  if (wordEnd >= kept.length * KEEP_AT_WORD_END) kept = kept.slice(0, wordEnd);
  return { title: `${kept.trimEnd()}…`, cut: true };
}

/** The answer as the Markdown reader reads it: a Markdown fence around the whole of it left out. */
export function withoutMarkdownWrapper(markdown: string): string {
  const lines = markdown.split(/\r?\n|\r/);
  const wrapper = markdownWrapper(lines);
  if (wrapper === undefined) return markdown;
  lines.splice(wrapper[1], 1);
  lines.splice(wrapper[0], 1);
  return lines.join("\n");
}

export function splitResultTitle(written: string): { title: string; body: string } {
  const markdown = withoutMarkdownWrapper(written);
  const lines = markdown.split(/\r?\n|\r/);
  for (let from = 0; from < lines.length;) {
    const heading = findHeading(lines, from);
    if (heading === undefined) break;
    const cleaned = plainTitle(heading.text);
    if (cleaned === "") {
      from = heading.endLine + 1;
      continue;
    }
    const { title, cut } = shorten(cleaned);
    const before = lines
      .slice(0, heading.startLine)
      .join("\n")
      .replace(/^\ufeff/, "");
    const after = lines.slice(heading.endLine + 1).join("\n");
    const first = before.trim() === "";
    if (first && !cut && after.trim() !== "") {
      return { title, body: after.replace(/^(?:[ \t]*\n)+/, "") };
    }
    return { title, body: markdown };
  }
  return { title: localized({ de: "Tavro-Ergebnis", en: "Tavro result" }), body: markdown };
}
