// Splitting an answer written as a document into its title and body: the first heading
// outside code and quotes gives the title.
import { localized } from "../../src/i18n/language";

const TITLE_MAX = 100;
const KEEP_AT_WORD_END = 0.6;

const FENCE = /^ {0,3}(`{3,}|~{3,})/;
const ATX = /^ {0,3}(#{1,6})[ \t]+(.*?)(?:[ \t]+#+)?[ \t]*$/;
const SETEXT_UNDERLINE = /^ {0,3}(?:=+|-+)[ \t]*$/;
const LIST_ITEM = /^ {0,3}(?:[-*+]|\d{1,9}[.)])(?:[ \t]|$)/;
const INDENTED = /^(?: {4}|\t)/;
const QUOTE = /^ {0,3}>/;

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
    const atx = ATX.exec(line);
    if (atx !== null) return { text: atx[2]!, startLine: index, endLine: index };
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
      return part
        .replace(/\[\^[^\]]*\]/g, "")
        .replace(/\[S\d+\]/g, "")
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

export function splitResultTitle(markdown: string): { title: string; body: string } {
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
