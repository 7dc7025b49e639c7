// The format a revision instruction names, wherever it names it: "word please", "save as md",
// "kannst du das in Word machen?". A format word that names a thing ("the PDF", "aus dem PDF"),
// is ruled out ("nicht als PDF") or is quoted is no request; "word" and "doc" are English nouns
// too and count only where they plainly name the file kind.
import type { ResultFormat } from "../formats";
import { lowerDe } from "../text";
import {
  CONVERSION_VERB_STEMS,
  FILE_WORDS,
  NEGATION_WORDS,
  REFERENCE_WORDS,
  REVISION_FORMAT_WORDS,
  TABLE_REQUEST,
  UNMADE_FORMAT_WORDS,
} from "./vocabulary";
import { tokens, type Token } from "./words";

export type NamedFormat =
  | { kind: "format"; format: ResultFormat }
  /** A format Tavro does not make, as the student wrote it. */
  | { kind: "unmade"; word: string };

const QUOTES = /["'„“”‚‘’«»`]$/u;
const SENTENCE_END = /[.?!;]/;
// Before "word" or "doc" as the file kind: a preposition or German article of the target.
const FILE_KIND_BEFORE = new Set([
  "in",
  "into",
  "to",
  "as",
  "als",
  "zu",
  "zum",
  "zur",
  "ins",
  "nach",
  "auf",
  "ein",
  "eine",
  "einem",
  "einer",
  "einen",
]);
const FILE_KIND_AFTER = new Set([
  ...FILE_WORDS,
  "fassung",
  "please",
  "pls",
  "plz",
  "bitte",
  "machen",
  "erstellen",
  "speichern",
  "exportieren",
  "daraus",
  "draus",
  "instead",
  "statt",
]);
const SOURCE_OF_CONVERSION = new Set(["to", "into", "zu", "nach", "in", "ins"]);

function isFormatWord(word: string): boolean {
  return word in REVISION_FORMAT_WORDS || UNMADE_FORMAT_WORDS.includes(word);
}

function isConversionVerb(word: string): boolean {
  return (
    ["save", "make", "mach", "mache", "turn", "change", "gib", "give", "wandle"].includes(word) ||
    CONVERSION_VERB_STEMS.some((stem) => word.startsWith(stem))
  );
}

const MAKING_VERBS = new Set([
  "erstelle",
  "erstell",
  "erstellen",
  "create",
  "bau",
  "baue",
  "build",
  "generiere",
  "generate",
  "schreib",
  "schreibe",
  "write",
  "prepare",
  "bereite",
]);
const LEADING_ARTICLES = new Set(["ein", "eine", "einen", "einem", "einer", "a", "an"]);
const ASIDE_WORDS = new Set(["mir", "me", "uns", "us", "bitte", "please", "kurze", "short"]);
const AS_TARGET = new Set(["als", "as", "into", "in", "ins", "to", "zu"]);

/**
 * Whether a format Tavro does not make is asked for: made ("mach Folien daraus", "create a
 * presentation"), or the target ("as slides", "in eine PowerPoint"). Slides a lecture showed
 * ("Lernzettel zu Folien 3–5", "the slides of the lecture") are no request.
 */
function asksForUnmade(
  list: readonly Token[],
  index: number,
  continues: (at: number) => boolean,
): boolean {
  const after = continues(index + 1) ? list[index + 1]!.word : undefined;
  if (after !== undefined && (after === "daraus" || after === "draus" || FILE_WORDS.has(after)))
    return true;
  let at = index - 1;
  let article = false;
  while (at >= 0 && continues(at + 1) && index - at <= 4) {
    const word = list[at]!.word;
    if (REFERENCE_WORDS.has(word) || NEGATION_WORDS.has(word)) return false;
    if (isConversionVerb(word) || MAKING_VERBS.has(word)) return true;
    // "zu Folien 3–5", "in Folien 2": a place in the slides, unless an article makes it a thing.
    if (AS_TARGET.has(word)) return article || (word !== "zu" && word !== "in");
    if (LEADING_ARTICLES.has(word)) article = true;
    else if (!ASIDE_WORDS.has(word)) return false;
    at -= 1;
  }
  return false;
}

/** Whether the format word at `index` asks for that format rather than naming something. */
function asksFor(list: readonly Token[], index: number): boolean {
  const token = list[index]!;
  // Words across a sentence end do not belong together: `at` continues the one before it.
  const continues = (at: number) => at > 0 && at < list.length && !SENTENCE_END.test(list[at]!.gap);
  const before = continues(index) ? list[index - 1]!.word : undefined;
  const earlier = before !== undefined && continues(index - 1) ? list[index - 2]!.word : undefined;
  const after = continues(index + 1) ? list[index + 1]!.word : undefined;
  if (QUOTES.test(token.gap)) return false;
  // "the Markdown version", "die Word-Fassung": a form of the result, asked for by its name.
  const version = after === "version" || after === "fassung";
  if (before !== undefined && REFERENCE_WORDS.has(before) && !version) return false;
  if ([before, earlier].some((word) => word !== undefined && NEGATION_WORDS.has(word)))
    return false;
  // "PDF in Word": the first names what is converted.
  if (after !== undefined && SOURCE_OF_CONVERSION.has(after)) {
    const next = list.slice(index + 2, index + 5);
    if (next.some((entry) => isFormatWord(entry.word) && !SENTENCE_END.test(entry.gap)))
      return false;
  }
  if (UNMADE_FORMAT_WORDS.includes(token.word)) return asksForUnmade(list, index, continues);
  if (token.word !== "word" && token.word !== "doc") return true;
  return (
    (before === undefined && (after === undefined || list.length <= 3)) ||
    (before !== undefined && (FILE_KIND_BEFORE.has(before) || isConversionVerb(before))) ||
    (after !== undefined && FILE_KIND_AFTER.has(after))
  );
}

/** The format the instruction asks for, the first one it names; none when it names none. */
export function namedRevisionFormat(instruction: string): NamedFormat | undefined {
  const text = lowerDe(instruction);
  const list = tokens(text);
  // The word as written, where lower case kept every position.
  const written = text.length === instruction.length ? instruction : text;
  const table = TABLE_REQUEST.exec(text);
  for (let index = 0; index < list.length; index += 1) {
    const token = list[index]!;
    if (table !== null && table.index < token.at) break;
    if (!isFormatWord(token.word) || !asksFor(list, index)) continue;
    const format = REVISION_FORMAT_WORDS[token.word];
    return format === undefined
      ? { kind: "unmade", word: written.slice(token.at, token.at + token.word.length) }
      : { kind: "format", format };
  }
  return table === null ? undefined : { kind: "format", format: "xlsx" };
}
