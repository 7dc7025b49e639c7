// The format a request asks for: the target, not the first format word it holds. "Mach aus der
// CSV eine Excel-Tabelle" asks for Excel, "Wandle das PDF in ein Word-Dokument um" for Word;
// "the Markdown version" asks for Markdown although "the" stands before it.
import type { ResultFormat } from "../formats";
import { FORMAT_WORDS, REFERENCE_WORDS } from "./vocabulary";
import { startsSentence, type Token } from "./words";

export type TargetFormat = { format: ResultFormat; index: number };

const TARGET_PREPOSITIONS = new Set(["als", "in", "zu", "zum", "zur", "nach", "into", "to", "as"]);
const TARGET_ARTICLES = new Set([
  "ein",
  "eine",
  "einen",
  "einem",
  "einer",
  "a",
  "an",
  "neue",
  "neuen",
  "neuem",
  "neues",
]);
/** What may follow a format word as one name with it: "PDF-Datei", "Excel sheet". */
export const FORMAT_KIND_WORDS = new Set([
  "datei",
  "dokument",
  "file",
  "version",
  "tabelle",
  "export",
  "document",
  "sheet",
  "spreadsheet",
  "fassung",
  "format",
]);
const MAKE_AFTER = new Set([
  "erstellen",
  "erstelle",
  "machen",
  "mach",
  "exportieren",
  "speichern",
  "abspeichern",
  "draus",
  "daraus",
  "generieren",
  "create",
  "make",
  "generate",
  "export",
  "save",
]);
const VERBS_BEFORE = new Set([
  "erstelle",
  "erstell",
  "mach",
  "mache",
  "generiere",
  "schreib",
  "schreibe",
  "create",
  "make",
  "generate",
  "write",
  "save",
  "convert",
  "turn",
  "export",
  "exportiere",
  "exportieren",
  "speicher",
  "speichere",
  "speichern",
  "wandle",
  "konvertiere",
]);
/** Within how many characters after such a verb a format word is the one it makes. */
const VERB_REACH = 48;
/** "the Markdown version": a version or form of the material is a target, not a thing named. */
const VERSION_WORDS = new Set(["version", "fassung"]);
/** Prepositions after which "the" or "das" still leads to the target: "into the Word format". */
const TARGET_THROUGH_ARTICLE = new Set(["into", "to", "zu", "nach", "als", "as"]);
/** "PDF in Word": the first names what is converted. */
const SOURCE_OF_CONVERSION = new Set(["to", "into", "zu", "nach", "in", "ins"]);

function isFormatWord(word: string): boolean {
  return Object.hasOwn(FORMAT_WORDS, word);
}

/** The token at `index` when no sentence ends between it and `from`. */
function near(list: readonly Token[], from: number, index: number): Token | undefined {
  if (index < 0 || index >= list.length) return undefined;
  const [low, high] = index < from ? [index, from] : [from, index];
  for (let at = low + 1; at <= high; at += 1) if (startsSentence(list, at)) return undefined;
  return list[index];
}

function isVersion(list: readonly Token[], index: number): boolean {
  const next = near(list, index, index + 1);
  return next !== undefined && VERSION_WORDS.has(next.word);
}

/** Whether the format word at `index` names what is converted rather than the target. */
function isSource(list: readonly Token[], index: number): boolean {
  if (isVersion(list, index)) return false;
  const before = near(list, index, index - 1)?.word;
  const earlier = near(list, index, index - 2)?.word;
  if (before !== undefined && REFERENCE_WORDS.has(before)) {
    return !(earlier !== undefined && TARGET_THROUGH_ARTICLE.has(earlier));
  }
  const after = near(list, index, index + 1)?.word;
  if (after !== undefined && SOURCE_OF_CONVERSION.has(after)) {
    for (let next = index + 2; next <= index + 4; next += 1) {
      const word = near(list, index, next)?.word;
      if (word !== undefined && isFormatWord(word)) return true;
    }
  }
  return false;
}

/** Whether the request asks for the format word at `index`, by the ways students ask for one. */
function isAsked(list: readonly Token[], index: number): boolean {
  const token = list[index]!;
  const before = near(list, index, index - 1)?.word;
  const earlier = near(list, index, index - 2)?.word;
  // "als PDF", "in ein Word-Dokument", "into the Word format"
  if (before !== undefined && TARGET_PREPOSITIONS.has(before)) return true;
  if (
    before !== undefined &&
    (TARGET_ARTICLES.has(before) || REFERENCE_WORDS.has(before)) &&
    earlier !== undefined &&
    (TARGET_ARTICLES.has(before) ? TARGET_PREPOSITIONS : TARGET_THROUGH_ARTICLE).has(earlier)
  )
    return true;
  // "PDF-Datei erstellen", "Word daraus machen"
  let next = index + 1;
  const kind = near(list, index, next);
  if (kind !== undefined && FORMAT_KIND_WORDS.has(kind.word) && /^[-\s]$/.test(kind.gap)) next += 1;
  const verb = near(list, index, next);
  if (verb !== undefined && MAKE_AFTER.has(verb.word)) return true;
  // "Erstelle bitte daraus eine Excel-Tabelle": a making verb shortly before, same sentence.
  for (let at = index - 1; at >= 0; at -= 1) {
    const candidate = near(list, index, at);
    if (candidate === undefined) break;
    if (token.at - (candidate.at + candidate.word.length) > VERB_REACH) break;
    if (VERBS_BEFORE.has(candidate.word)) return true;
  }
  // "the Markdown version"
  return isVersion(list, index);
}

/** The format the (lower-case) request's words ask for, with where it stands. */
export function targetFormat(list: readonly Token[]): TargetFormat | undefined {
  for (let index = 0; index < list.length; index += 1) {
    const word = list[index]!.word;
    if (!isFormatWord(word)) continue;
    if (isAsked(list, index) && !isSource(list, index))
      return { format: FORMAT_WORDS[word]!, index };
  }
  return undefined;
}
