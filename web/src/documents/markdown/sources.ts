// How the source references of a result are written as text.
import { currentLanguage, type Language } from "../../i18n/language";
import { plainName } from "../../i18n/shownName";
import type { SourceReference } from "../model/schema";

export function sourcesHeading(language: Language): string {
  return language === "de" ? "Quellen" : "Sources";
}

const EXCERPT_LIMIT = 160;
const SENTENCE = /^[\s\S]{19,139}?[.!?](?=\s|$)/;
const NOISY_CHARACTER = /[©®|${}<>~^\\]/;
const LONE_BRACKET = /^[()[\]{}]$/;
const NUMERIC_REFERENCE = /^\[\d+\][.,;:]?$/;

/**
 * A short readable sentence from a cited passage, or undefined when the passage looks like a
 * heading, markup, a formula or a reference list rather than prose.
 */
export function sourceExcerpt(quote: string): string | undefined {
  const text = quote.replace(/\s+/g, " ").trim();
  if (text.length > EXCERPT_LIMIT || /^#{1,6}(?: |$)/.test(text)) return undefined;
  const words = text.split(" ");
  if (words.length < 3) return undefined;
  const noisy = words.filter(
    (word) => NOISY_CHARACTER.test(word) || LONE_BRACKET.test(word) || NUMERIC_REFERENCE.test(word),
  ).length;
  if (noisy >= 2 || noisy > words.length * 0.04) return undefined;
  const excerpt = SENTENCE.exec(text)?.[0] ?? text;
  if (excerpt.length <= 140) return excerpt;
  let cut = excerpt.slice(0, 130);
  const space = cut.lastIndexOf(" ");
  if (excerpt[130] !== " " && space > 0) cut = cut.slice(0, space);
  return `${cut.trimEnd()} …`;
}

export type SourceReferenceParts = {
  label: string;
  details: string;
  excerpt: string | undefined;
};

function retrievedDate(value: string, language: Language): string | undefined {
  const date = new Date(value);
  if (Number.isNaN(date.getTime())) return undefined;
  const options: Intl.DateTimeFormatOptions =
    language === "de"
      ? { day: "2-digit", month: "2-digit", year: "numeric" }
      : { month: "short", day: "numeric", year: "numeric" };
  return new Intl.DateTimeFormat(language === "de" ? "de-DE" : "en-US", {
    ...options,
    hour: "2-digit",
    minute: "2-digit",
    hourCycle: "h23",
    timeZone: "UTC",
  }).format(date);
}

export function sourceReferenceParts(
  reference: SourceReference,
  language: Language,
): SourceReferenceParts {
  const german = language === "de";
  // A file name printed as it reads: no direction control may turn it around in a reader.
  const label = plainName(reference.label)
    .replace(/^S\d+ · /, "")
    .replace(/ · (?:S\.|p\.) ?\d+$/, "");
  let details = "";
  if (reference.page !== undefined)
    details += `${german ? ", Seite " : ", page "}${reference.page}`;
  if (reference.url !== undefined) details += ` - ${reference.url}`;
  const retrieved =
    reference.retrievedAt === undefined
      ? undefined
      : retrievedDate(reference.retrievedAt, language);
  if (retrieved !== undefined) {
    details += german ? `, abgerufen am ${retrieved} UTC` : `, retrieved ${retrieved} UTC`;
  }
  return { label, details, excerpt: sourceExcerpt(reference.quote) };
}

/**
 * "[Sn] label details", marked like the citations in the text, with the excerpt in quotation
 * marks on a second line when there is one.
 */
export function sourceReferenceText(
  reference: SourceReference,
  index: number,
  language: Language = currentLanguage(),
): string {
  const { label, details, excerpt } = sourceReferenceParts(reference, language);
  const head = `[S${index + 1}] ${label}${details}`;
  if (excerpt === undefined) return head;
  return language === "de" ? `${head}\n„${excerpt}“` : `${head}\n“${excerpt}”`;
}
