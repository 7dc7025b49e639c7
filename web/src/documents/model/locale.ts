// Which language a text or a document is written in, judged by common short words.
import { currentLanguage, type Language } from "../../i18n/language";
import type { TavroDocument } from "./schema";

const GERMAN_WORDS = new Set(
  (
    "der die das und ist nicht mit von den dem des ein eine einer eines im zu auf für sich auch " +
    "wird werden sind bei oder wie nach aus über durch wenn dass kann zum zur nur noch sie wir"
  ).split(" "),
);
const ENGLISH_WORDS = new Set(
  (
    "the and is are of to with for that this it be by on from or as not can which when what how " +
    "at its they their there been were has have will into"
  ).split(" "),
);

const WORD_LIMIT = 4_000;
const MINIMUM_HITS = 4;

/** "de", "en", or undefined when the text gives too little evidence either way. */
export function textLocale(text: string): Language | undefined {
  let german = 0;
  let english = 0;
  let words = 0;
  for (const match of text.matchAll(/\p{L}+/gu)) {
    if (words === WORD_LIMIT) break;
    words += 1;
    const word = match[0].toLowerCase();
    if (GERMAN_WORDS.has(word)) german += 1;
    if (ENGLISH_WORDS.has(word)) english += 1;
  }
  if (german + english < MINIMUM_HITS) return undefined;
  if (german >= 2 * english) return "de";
  if (english >= 2 * german) return "en";
  return undefined;
}

/** The texts of a document that carry its language: title, prose, list items and table cells. */
function documentTexts(document: Pick<TavroDocument, "title" | "blocks">): string[] {
  const texts = [document.title];
  for (const block of document.blocks) {
    switch (block.type) {
      case "heading":
      case "paragraph":
      case "quote":
        texts.push(block.text);
        break;
      case "list":
        texts.push(...block.items);
        break;
      case "table":
        texts.push(...block.headers);
        for (const row of block.rows) texts.push(...row);
        break;
      default:
        break;
    }
  }
  return texts;
}

/** The document's own language, else the interface language. */
export function documentLocale(document: Pick<TavroDocument, "title" | "blocks">): Language {
  return textLocale(documentTexts(document).join(" ")) ?? currentLanguage();
}
