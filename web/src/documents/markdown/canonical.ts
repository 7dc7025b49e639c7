// Normalising the inline Markdown of AI answers and imported files to the small subset that the
// rest of the page understands.
import {
  normaliseCitations,
  type CitationMode,
  citationModeOf,
  mayHoldCitations,
} from "./citationMarkers";
import { decodeCharacterReferences } from "./entities";
import { escapeInline } from "./escape";
import { convertHtml } from "./html";
import { latexToText } from "./latex";
import { outsideCode, outsideCodeSpans } from "./outsideCode";
import { normaliseDelimiters } from "./pairs";
import { NONE, codeSpans, isWhitespace, isWhitespaceCode, nextWhere } from "./scan";
import { toSuperscript } from "./scripts";

const NEEDLESS_ESCAPES = new Set([..."!\"#$%&'()+,-./:;<=>?^_{|}~@"]);

/** Backslashes before punctuation that needs no escape are dropped; the five escapes stay. */
function dropNeedlessEscapes(text: string): string {
  let result = "";
  let copied = 0;
  let index = text.indexOf("\\");
  while (index !== -1 && index + 1 < text.length) {
    if (NEEDLESS_ESCAPES.has(text[index + 1]!)) {
      result += text.slice(copied, index);
      copied = index + 1;
    }
    index = text.indexOf("\\", index + 2);
  }
  return result + text.slice(copied);
}

const FOOTNOTE_REFERENCE = /\[\^([^\s\]]{1,40})\](?!:)/g;

function replaceFootnoteReferences(text: string, numbers: ReadonlyMap<string, number>): string {
  if (!text.includes("[^")) return text;
  return text.replace(FOOTNOTE_REFERENCE, (reference, label: string, offset: number) => {
    // "\[^1]" is an escaped bracket followed by text, not a reference.
    let backslashes = 0;
    while (text[offset - 1 - backslashes] === "\\") backslashes += 1;
    if (backslashes % 2 === 1) return reference;
    const number = numbers.get(label);
    return number === undefined ? "" : (toSuperscript(String(number)) ?? "");
  });
}

/** Links to an anchor inside the same page ("[text](#part)") keep only their text. */
function dropLocalAnchorLinks(text: string): string {
  if (!text.includes("](#")) return text;
  const spans = codeSpans(text);
  const nextBracket = nextWhere(
    text.length,
    (i) => (text[i] === "[" || text[i] === "]") && spans.owner[i] === NONE,
  );
  const nextClose = nextWhere(text.length, (i) => text[i] === ")");
  const nextSpace = nextWhere(text.length, (i) => isWhitespaceCode(text.charCodeAt(i)));
  let result = "";
  let index = 0;
  while (index < text.length) {
    const character = text[index]!;
    if (character === "\\") {
      result += text.slice(index, index + 2);
      index += 2;
      continue;
    }
    const spanEnd = spans.close[index]!;
    if (character === "`" && spanEnd !== NONE) {
      result += text.slice(index, spanEnd + 1);
      index = spanEnd + 1;
      continue;
    }
    if (character === "[") {
      const end = nextBracket[index + 1] ?? NONE;
      if (end !== NONE && text.startsWith("](#", end)) {
        const close = nextClose[end + 3] ?? NONE;
        const space = nextSpace[end + 3] ?? NONE;
        if (close !== NONE && (space === NONE || space > close)) {
          result += text.slice(index + 1, end);
          index = close + 1;
          continue;
        }
      }
    }
    result += character;
    index += 1;
  }
  return result;
}

/**
 * The text in the inline subset: HTML, character references, other emphasis syntaxes, citation
 * forms, needless escapes and footnote references normalised, in that order, each only outside
 * code spans, link targets and bare addresses.
 */
export function canonicalInline(
  text: string,
  footnoteNumbers: ReadonlyMap<string, number> = new Map(),
  citationMode: CitationMode = citationModeOf(text),
): string {
  let result = text;
  // Each step runs only when its characters occur; most texts need few of them.
  // Tags are read with their attributes, whose addresses the tag reader must see.
  if (result.includes("<")) result = outsideCodeSpans(result, convertHtml);
  if (result.includes("&")) result = outsideCode(result, decodeCharacterReferences);
  if (/_|==|~~/.test(result)) result = outsideCode(result, normaliseDelimiters);
  result = dropLocalAnchorLinks(result);
  if (mayHoldCitations(result)) {
    result = outsideCode(result, (part) => normaliseCitations(part, citationMode));
  }
  if (result.includes("\\")) result = outsideCode(result, dropNeedlessEscapes);
  if (result.includes("[^")) {
    result = outsideCode(result, (part) => replaceFootnoteReferences(part, footnoteNumbers));
  }
  return result;
}

const FORMULA_LIMIT = 300;
const FORMULA_SIGNS = /[\\^_{}]/;

function formula(content: string): string {
  return escapeInline(latexToText(content));
}

function replaceParenthesisedFormulas(text: string): string {
  if (!text.includes("\\(")) return text;
  let result = "";
  let copied = 0;
  let closer = -1;
  let opener = text.indexOf("\\(");
  while (opener !== -1) {
    // The closer found for an earlier opener stays the first one after later openers before it.
    if (closer < opener + 2) closer = text.indexOf("\\)", opener + 2);
    if (closer === -1) break;
    const length = closer - opener - 2;
    if (length >= 1 && length <= FORMULA_LIMIT) {
      result += text.slice(copied, opener) + formula(text.slice(opener + 2, closer));
      copied = closer + 2;
      opener = text.indexOf("\\(", copied);
      continue;
    }
    opener = text.indexOf("\\(", opener + 1);
  }
  return result + text.slice(copied);
}

function replaceDollarFormulas(text: string): string {
  if (!text.includes("$")) return text;
  let result = "";
  let copied = 0;
  let index = text.indexOf("$");
  while (index !== -1) {
    // "$$" belongs to display formulas and "\$" is a dollar sign meant literally.
    const alone = text[index - 1] !== "$" && text[index - 1] !== "\\" && text[index + 1] !== "$";
    const closer = text.indexOf("$", index + 1);
    if (closer === -1) break;
    const content = text.slice(index + 1, closer);
    if (
      alone &&
      text[closer + 1] !== "$" &&
      text[closer - 1] !== "\\" &&
      content.length >= 1 &&
      content.length <= FORMULA_LIMIT &&
      !content.includes("\n") &&
      !isWhitespace(content[0]) &&
      !isWhitespace(content[content.length - 1]) &&
      FORMULA_SIGNS.test(content)
    ) {
      result += text.slice(copied, index) + formula(content);
      copied = closer + 1;
      index = text.indexOf("$", copied);
      continue;
    }
    index = closer;
  }
  return result + text.slice(copied);
}

/**
 * Inline formulas in \( \) and, when they contain LaTeX signs, between single dollar signs,
 * turned into plain text; prices such as $5 stay as written.
 */
export function replaceInlineFormulas(text: string): string {
  if (!text.includes("$") && !text.includes("\\(")) return text;
  return outsideCode(text, (part) => replaceDollarFormulas(replaceParenthesisedFormulas(part)));
}
