import type { Language } from "../i18n/language";

const TAGLINE: Record<Language, string> = {
  de: "Dein KI-Lernassistent",
  en: "Your AI study assistant",
};

/** "Tavro — " and the tagline in the given language. */
export function pageTitle(language: Language): string {
  return `Tavro \u2014 ${TAGLINE[language]}`;
}
