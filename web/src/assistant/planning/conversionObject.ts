// What a conversion request converts: its object. "Konvertiere seen.docx in PDF" converts
// seen.docx, "Convert both files to PDF" every material, "Als PDF abspeichern" (no object) every
// material too; "Speichere die Fakten als PDF" asks for facts, which is writing, not converting.
// Words around the conversion ("bitte", "I need to print it") are no object and change nothing.
import { FORMAT_KIND_WORDS } from "./targetFormat";
import { FORMAT_WORDS, REFERENCE_WORDS } from "./vocabulary";
import { materialOf, startsSentence, type Token } from "./words";

/** The materials a request converts (none named: all), or content it asks to be written. */
export type ConversionObject = { kind: "materials"; named: number[] } | { kind: "content" };

const TARGET_PREPOSITIONS = new Set([
  "als",
  "in",
  "ins",
  "zu",
  "zum",
  "zur",
  "nach",
  "into",
  "to",
  "as",
]);
const SOURCE_PREPOSITIONS = new Set(["aus", "from", "of", "von", "out"]);
const LEADING_ARTICLES = new Set([
  "ein",
  "eine",
  "einen",
  "einem",
  "einer",
  "a",
  "an",
  "the",
  "das",
  "die",
  "den",
  "dem",
  "neue",
  "neuen",
  "neuem",
  "neues",
]);

/** Words that refer to a material: pronouns, determiners, counts and what materials are. */
const MATERIAL_WORDS = new Set([
  ...REFERENCE_WORDS,
  ...Object.keys(FORMAT_WORDS),
  ...Object.keys(FORMAT_WORDS).map((word) => `${word}s`),
  "md",
  "txt",
  // pronouns and determiners
  "ein",
  "eine",
  "einen",
  "einem",
  "einer",
  "eines",
  "a",
  "an",
  "it",
  "them",
  "es",
  "sie",
  "ihn",
  "dies",
  "daraus",
  "draus",
  "davon",
  "hier",
  "here",
  "da",
  "there",
  "oben",
  "above",
  "unser",
  "unsere",
  "unseren",
  "ihre",
  "ihren",
  "seine",
  "seinen",
  // how many
  "alle",
  "allen",
  "aller",
  "alles",
  "all",
  "both",
  "beide",
  "beiden",
  "beider",
  "each",
  "every",
  "jede",
  "jeden",
  "jedes",
  "jeder",
  "ganze",
  "ganzen",
  "ganzes",
  "whole",
  "entire",
  "everything",
  "sämtliche",
  "sämtlichen",
  "two",
  "three",
  "zwei",
  "drei",
  "und",
  "and",
  "sowie",
  "attached",
  "uploaded",
  "angehängte",
  "angehängten",
  "hochgeladene",
  "hochgeladenen",
  // what a material is
  "datei",
  "dateien",
  "file",
  "files",
  "dokument",
  "dokumente",
  "dokumenten",
  "document",
  "documents",
  "text",
  "texte",
  "texts",
  "tabelle",
  "tabellen",
  "table",
  "tables",
  "sheet",
  "sheets",
  "spreadsheet",
  "spreadsheets",
  "seite",
  "seiten",
  "page",
  "pages",
  "bild",
  "bilder",
  "foto",
  "fotos",
  "image",
  "images",
  "photo",
  "photos",
  "picture",
  "pictures",
  "screenshot",
  "screenshots",
  "aufnahme",
  "aufnahmen",
  "capture",
  "captures",
  "link",
  "links",
  "webseite",
  "webseiten",
  "website",
  "websites",
  "artikel",
  "article",
  "articles",
  "inhalt",
  "inhalte",
  "content",
  "contents",
  "notiz",
  "notizen",
  "quelle",
  "quellen",
  "source",
  "sources",
  "unterlage",
  "unterlagen",
  "material",
  "materialien",
  "materials",
  "anhang",
  "anhänge",
  "attachment",
  "attachments",
  "scan",
  "scans",
  "version",
  "fassung",
  "format",
]);

/** Words a student says to Tavro around the object: to whom, how politely, how soon. */
const ADDRESS_WORDS = new Set([
  "mir",
  "me",
  "uns",
  "us",
  "dir",
  "du",
  "you",
  "ihr",
  "ich",
  "i",
  "wir",
  "we",
  "kannst",
  "könntest",
  "kann",
  "can",
  "could",
  "would",
  "will",
  "würdest",
  "bitte",
  "please",
  "pls",
  "plz",
  "mal",
  "doch",
  "einfach",
  "nur",
  "just",
  "only",
  "schnell",
  "quickly",
  "jetzt",
  "now",
  "nochmal",
  "again",
  "noch",
  "einmal",
  "gern",
  "gerne",
  "direkt",
  "auch",
  "also",
  "too",
  "einzeln",
  "separately",
  "jeweils",
]);

/** Words after which what went before is no part of the object: "Ich brauche es als PDF". */
const WISH_VERBS = new Set([
  "brauche",
  "brauch",
  "brauchen",
  "need",
  "needs",
  "want",
  "wants",
  "möchte",
  "möchten",
  "hätte",
  "hätten",
  "like",
  "muss",
  "must",
  "soll",
  "should",
]);
/** "zum Ausdrucken", "for printing": what a conversion is for. */
const PURPOSE_WORDS = new Set(["zum", "zur", "um", "for", "fürs", "für"]);

const VERB_STEMS = [
  "konvertier",
  "convert",
  "exportier",
  "export",
  "speicher",
  "abspeicher",
  "umwandel",
  "umwandl",
  "wandle",
  "wandel",
  "verwandel",
  "verwandl",
];
const VERBS = new Set([
  "mach",
  "mache",
  "machen",
  "macht",
  "make",
  "turn",
  "save",
  "change",
  "gib",
  "give",
  "geben",
  "return",
  "send",
  "schick",
  "schicke",
]);

function isVerb(word: string): boolean {
  return VERBS.has(word) || VERB_STEMS.some((stem) => word.startsWith(stem));
}

function isObjectWord(word: string): boolean {
  return MATERIAL_WORDS.has(word) || ADDRESS_WORDS.has(word) || materialOf(word) !== undefined;
}

/** The object words classed: named materials, or content when a word names something else. */
function classify(words: readonly Token[]): ConversionObject {
  const named: number[] = [];
  for (const { word } of words) {
    if (!isObjectWord(word)) return { kind: "content" };
    const material = materialOf(word);
    if (material !== undefined && !named.includes(material)) named.push(material);
  }
  return { kind: "materials", named };
}

/**
 * What the request converts into the format at `target`: the words between the converting
 * verb and the format ("Konvertiere beide Dateien in PDF"), else those right before the format
 * up to a wish or a comma ("I need to print it as a PDF"), and what follows "aus", "from" or
 * "of" after the format ("a PDF of the facts").
 */
export function conversionObject(list: readonly Token[], target: number): ConversionObject {
  let start = target;
  // "in ein", "als", "into the": the words that lead to the format are part of it.
  for (let steps = 0; steps < 3 && !startsSentence(list, start); steps += 1) {
    const before = list[start - 1]!.word;
    if (TARGET_PREPOSITIONS.has(before)) {
      start -= 1;
      break;
    }
    if (!LEADING_ARTICLES.has(before)) break;
    start -= 1;
  }
  let end = target;
  const kind = list[end + 1];
  if (kind !== undefined && FORMAT_KIND_WORDS.has(kind.word) && /^[-\s]$/.test(kind.gap)) end += 1;

  let sentenceStart = start;
  while (!startsSentence(list, sentenceStart)) sentenceStart -= 1;
  let sentenceEnd = end + 1;
  while (sentenceEnd < list.length && !startsSentence(list, sentenceEnd)) sentenceEnd += 1;

  const object: Token[] = [];
  let verbBefore: number | undefined;
  for (let at = start - 1; at >= sentenceStart; at -= 1)
    if (isVerb(list[at]!.word)) {
      verbBefore = at;
      break;
    }
  if (verbBefore !== undefined) {
    object.push(...list.slice(verbBefore + 1, start));
  } else {
    // The verb comes last or not at all: the object stands right before the format.
    for (let at = start - 1; at >= sentenceStart; at -= 1) {
      if (list[at + 1]!.gap.includes(",")) break;
      const token = list[at]!;
      if (WISH_VERBS.has(token.word)) break;
      if (!isObjectWord(token.word)) {
        const before = at > sentenceStart ? list[at - 1]!.word : undefined;
        // "to print it": a verb the student says around the object.
        if (before === "to") break;
        // "zum Ausdrucken": what the conversion is for.
        if (before !== undefined && PURPOSE_WORDS.has(before)) {
          at -= 1;
          continue;
        }
      }
      object.push(token);
    }
    // "Als PDF bitte abspeichern": the words up to the verb after the format, when one follows.
    let verbAfter = end + 1;
    while (verbAfter < sentenceEnd && !isVerb(list[verbAfter]!.word)) verbAfter += 1;
    if (verbAfter < sentenceEnd) {
      for (let at = end + 1; at < verbAfter; at += 1) {
        if (list[at]!.gap.includes(",")) break;
        object.push(list[at]!);
      }
    }
  }
  // "a PDF of the facts", "ein PDF aus seen.docx"
  const after = list[end + 1];
  if (after !== undefined && end + 1 < sentenceEnd && SOURCE_PREPOSITIONS.has(after.word)) {
    for (let at = end + 2; at < sentenceEnd; at += 1) {
      const token = list[at]!;
      if (token.gap.includes(",") || isVerb(token.word)) break;
      object.push(token);
    }
  }
  return classify(object);
}
