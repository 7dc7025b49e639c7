// The page's interface language: German or English, chosen once at load from the stored
// preference or the browser, and changed only through `setLanguage`.

export type Language = "de" | "en";
export type LanguagePreference = Language | "system";
export type LocalizedText = { de: string; en: string };

export const LANGUAGES: readonly Language[] = ["de", "en"];
export const LANGUAGE_NAMES: Readonly<Record<Language, string>> = { de: "Deutsch", en: "English" };

const PREFERENCE_KEY = "tavro.language";

function isLanguage(value: unknown): value is Language {
  return value === "de" || value === "en";
}

/** The stored preference, or undefined when nothing valid is stored or storage is blocked. */
export function readLanguagePreference(): LanguagePreference | undefined {
  try {
    const value = globalThis.localStorage?.getItem(PREFERENCE_KEY);
    return isLanguage(value) || value === "system" ? value : undefined;
  } catch {
    return undefined;
  }
}

/** Stores the preference; a blocked or full storage is not worth bothering the student with. */
export function storeLanguagePreference(value: LanguagePreference): void {
  try {
    globalThis.localStorage?.setItem(PREFERENCE_KEY, value);
  } catch {
    // Keeping the current session's choice is enough.
  }
}

/** The first preferred browser language whose primary part is "de" or "en"; else English. */
export function detectLanguage(preferred: readonly string[] = browserLanguages()): Language {
  for (const tag of preferred) {
    const primary = tag.split(/[-_]/, 1)[0]?.toLowerCase();
    if (isLanguage(primary)) return primary;
  }
  return "en";
}

function browserLanguages(): readonly string[] {
  const nav = globalThis.navigator;
  if (nav === undefined) return [];
  if (Array.isArray(nav.languages) && nav.languages.length > 0) return nav.languages;
  return typeof nav.language === "string" ? [nav.language] : [];
}

/** "de" and "en" stand for themselves; anything else means the detected language. */
export function resolveLanguage(value: unknown): Language {
  return isLanguage(value) ? value : detectLanguage();
}

let current: Language = resolveLanguage(readLanguagePreference());
const subscribers = new Set<(language: Language) => void>();

export function currentLanguage(): Language {
  return current;
}

/** Makes the language current, keeps the document's language attribute in step, tells subscribers. */
export function setLanguage(language: Language): void {
  if (!isLanguage(language)) throw new TypeError(`Unknown interface language: ${String(language)}`);
  if (typeof document !== "undefined") document.documentElement.lang = language;
  if (language === current) return;
  current = language;
  for (const subscriber of [...subscribers]) subscriber(language);
}

/**
 * Follows the `language` of the stored settings. `previous` is the value followed before, none
 * right after the workspace was read: then an explicit choice wins over the remembered one and
 * "system" keeps the language the page started in. Later every change switches the page and is
 * remembered for the next start.
 */
export function followLanguageSetting(
  previous: LanguagePreference | undefined,
  next: LanguagePreference,
): void {
  const changed = previous === undefined ? next !== "system" : previous !== next;
  if (!changed) return;
  storeLanguagePreference(next);
  setLanguage(resolveLanguage(next));
}

export function onLanguageChange(callback: (language: Language) => void): () => void {
  subscribers.add(callback);
  return () => {
    subscribers.delete(callback);
  };
}

/** The text of the current language; every page text is written as such a pair. */
export function localized(text: LocalizedText): string {
  return text[current];
}

export function localeTag(language: Language = current): "de-DE" | "en-US" {
  return language === "de" ? "de-DE" : "en-US";
}
