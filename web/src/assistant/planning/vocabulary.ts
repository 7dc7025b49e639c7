// The words that tell a conversion, a merge and real writing work apart. Matching ignores
// case; word edges are Unicode letters and digits, so "Übersetz" and "PDF-Datei" behave.
import type { ResultFormat } from "../formats";

const START = String.raw`(?<![\p{L}\p{N}])`;
const END = String.raw`(?![\p{L}\p{N}])`;
const NO_SENTENCE_END = String.raw`[^.?!]{0,48}?`;
// Where a run of letters begins. A word pattern that may start inside a word is tried only
// there: unanchored, every letter of a long run (a pasted DNA sequence, a URL) would restart it.
const LETTERS_START = String.raw`(?<!\p{L})`;

function pattern(source: string): RegExp {
  return new RegExp(source, "iu");
}

function alternatives(words: readonly string[]): string {
  return `(?:${words.join("|")})`;
}

export const FORMAT_WORDS: Readonly<Record<string, ResultFormat>> = {
  pdf: "pdf",
  word: "docx",
  docx: "docx",
  doc: "docx",
  excel: "xlsx",
  xlsx: "xlsx",
  xls: "xlsx",
  csv: "csv",
  markdown: "md",
};

const TARGET_WORDS = alternatives(["pdf", "word", "docx", "excel", "xlsx", "csv", "markdown"]);

export const CONVERSION_WORDS: readonly RegExp[] = [
  pattern(`${START}${alternatives(["umwandeln", "umwandle", "wandle", "wandel"])}${END}`),
  pattern(
    `${START}${alternatives(["konvertier", "convert", "exportier", "export", "speicher", "abspeicher", "verwandel", "verwandl"])}`,
  ),
  pattern(`${START}mach\\s+(?:mir\\s+)?(?:daraus|draus)${END}`),
  // "Mach aus der CSV eine Excel-Tabelle", "make a PDF from notes.docx"
  pattern(`${START}mache?\\s+(?:mir\\s+)?(?:bitte\\s+)?aus${END}`),
  pattern(
    `${START}make\\s+(?:me\\s+)?(?:a|an)\\s+${TARGET_WORDS}${END}(?:[-\\s]\\p{L}+)?\\s+(?:from|of|out\\s+of)${END}`,
  ),
  pattern(`${START}save${END}`),
  pattern(`${START}turn${END}${NO_SENTENCE_END}${START}into${END}`),
  pattern(`${START}make\\s+(?:it|this|them)\\s+(?:a|an|into)${END}`),
  pattern(`${START}change\\s+(?:it\\s+)?(?:to|into)${END}`),
  pattern(`${START}als\\s+(?:(?:ein|eine)\\s+)?${TARGET_WORDS}${END}`),
  pattern(`${START}as\\s+(?:(?:a|an)\\s+)?${TARGET_WORDS}${END}`),
];

const ANYWHERE_STEMS = [
  "zusammenfass",
  "fasse",
  "erklär",
  "erklaer",
  "lernzettel",
  "karteikart",
  "übersetz",
  "uebersetz",
  "translat",
  "summar",
  "korrigier",
  "verbesser",
  "überarbeit",
  "ueberarbeit",
  "umschreib",
  "formulier",
  "kürz",
  "kuerz",
  "gliederung",
  "gliedere",
  "schreib",
  "beantwort",
  "analys",
  "auswert",
  "quiz",
  "frage",
  "stichpunkt",
  "zitier",
  "rechtschreib",
  "grammatik",
  "lös",
  "loes",
  "bewerb",
  "anschreiben",
  "essay",
  "hausarbeit",
  "referat",
  "präsentation",
  "liste",
  "vergleich",
  "ergänz",
  "ergaenz",
  "plan",
  "check",
  "prüf",
  "pruef",
  "bewert",
  "feedback",
  "räum",
  "raeum",
  "bereinig",
  "sortier",
  "ordne",
  "filter",
  "berechn",
  "rechne",
  "explain",
  "correct",
  "proofread",
  "grammar",
  "spelling",
  "improv",
  "rewrit",
  "shorten",
  "outline",
  "flashcard",
  "cover letter",
  "compar",
  "calculat",
  "clean",
  "polish",
  "analyz",
  "question",
  "bullet",
  "citation",
  "study sheet",
  "study guide",
  "study plan",
  "report",
  "presentation",
  "review",
  "evaluat",
  "organis",
  "organiz",
  "structur",
  "extract",
  "simplif",
  "expand",
  "paraphras",
  "answer",
];

export const WORK_STEMS: readonly RegExp[] = [
  pattern(alternatives(ANYWHERE_STEMS)),
  pattern(`tabelle\\s+${alternatives(["mit", "über", "ueber", "aus", "für", "fuer"])}${END}`),
  pattern(`${START}${alternatives(["fix", "edit", "cite", "sort"])}`),
  pattern(`${START}${alternatives(["note", "notes", "list"])}${END}`),
];

/**
 * Merge phrases. The second keeps the words between "füge" and "zusammen" (group 1) when the
 * phrase is cut out, because a work stem there still counts.
 */
export const MERGE_WORDS: readonly RegExp[] = [
  pattern(
    `${LETTERS_START}\\p{L}*${alternatives(["zusammenfüg", "zusammenfueg", "zusammenführ", "zusammenfuehr"])}\\p{L}*`,
  ),
  pattern(
    `${START}${alternatives(["füg", "fueg", "führ", "fuehr", "häng", "haeng"])}\\p{L}*` +
      `(${NO_SENTENCE_END})${START}${alternatives(["zusammen", "aneinander"])}${END}`,
  ),
  pattern(
    `${LETTERS_START}\\p{L}*${alternatives(["merge", "vereinig", "kombinier", "aneinanderhäng", "combin", "stitch"])}\\p{L}*`,
  ),
  pattern(`${START}in\\s+eine\\s+${alternatives(["datei", "pdf"])}${END}`),
  pattern(`${START}join\\p{L}*`),
  pattern(`${START}put\\s+(?:(?:them|these)\\s+)?together${END}`),
  pattern(
    `${START}into\\s+(?:a\\s+single|one)\\s+${alternatives(["file", "pdf", "document"])}${END}`,
  ),
];

/**
 * A revision asked "als Tabelle", "in eine Tabelle", "to a table": the result becomes a
 * spreadsheet. Only after a preposition, so "mit einer Tabelle" keeps the result's own format.
 */
export const TABLE_REQUEST = pattern(
  `${START}(?:${alternatives(["als", "as"])}\\s+(?:${alternatives(["eine", "a"])}\\s+)?` +
    `|${alternatives(["in", "into", "to"])}\\s+${alternatives(["eine", "a"])}\\s+` +
    `|${alternatives(["zu", "into", "to"])}\\s+|zur\\s+|zu\\s+einer\\s+|ins\\s+)` +
    `${alternatives(["tabelle", "table", "spreadsheet"])}${END}`,
);

/** Format words of a revision instruction: the request words, "md" and "spreadsheet" too. */
export const REVISION_FORMAT_WORDS: Readonly<Record<string, ResultFormat>> = {
  ...FORMAT_WORDS,
  md: "md",
  spreadsheet: "xlsx",
};

/** Formats students ask for that Tavro does not make: presentations. */
export const UNMADE_FORMAT_WORDS: readonly string[] = [
  "slides",
  "folien",
  "powerpoint",
  "pptx",
  "ppt",
  "präsentation",
  "präsentationen",
  "presentation",
  "presentations",
  "keynote",
];

/** The unmade formats that are presentations by name, answered as such. */
export const PRESENTATION_WORDS: readonly string[] = [
  "präsentation",
  "präsentationen",
  "presentation",
  "presentations",
];

/**
 * Words before a format word that make it the name of a thing rather than the wanted format:
 * "the PDF", "aus dem PDF", "not as Word".
 */
export const REFERENCE_WORDS = new Set([
  "the",
  "this",
  "that",
  "these",
  "those",
  "my",
  "your",
  "our",
  "their",
  "his",
  "her",
  "its",
  "from",
  "of",
  "der",
  "die",
  "das",
  "dem",
  "den",
  "des",
  "dieser",
  "diese",
  "dieses",
  "diesem",
  "diesen",
  "mein",
  "meine",
  "meinem",
  "meinen",
  "meiner",
  "dein",
  "deine",
  "deinem",
  "deinen",
  "deiner",
  "aus",
  "von",
]);

export const NEGATION_WORDS = new Set([
  "not",
  "no",
  "without",
  "instead",
  "nicht",
  "kein",
  "keine",
  "keinen",
  "ohne",
  "statt",
  "anstatt",
  "anstelle",
]);

/** English words before "word" or "doc" that make them the noun: "a word", "every word". */
export const NOUN_ARTICLES = new Set([
  "a",
  "an",
  "one",
  "each",
  "every",
  "any",
  "per",
  "single",
  "another",
  "other",
  "last",
  "first",
  "next",
  "same",
]);

/** What after a format word shows it names a file kind: "a Word file", "eine PDF-Datei". */
export const FILE_WORDS = new Set([
  "file",
  "document",
  "doc",
  "format",
  "version",
  "export",
  "datei",
  "dokument",
  "format",
]);

/** Verb stems of converting, with their endings: "konvertiere", "exporting", "speichern". */
export const CONVERSION_VERB_STEMS = ["konvertier", "convert", "exportier", "export", "speicher"];

export const TABLE_WORDS = pattern(
  `${START}${alternatives(["tabelle", "table", "liste mit spalten", "spalten", "spreadsheet", "columns"])}${END}`,
);
