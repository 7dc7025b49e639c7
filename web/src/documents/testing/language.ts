// Running a piece of a test under one interface language.
import { currentLanguage, setLanguage, type Language } from "../../i18n/language";

export function inLanguage<T>(language: Language, action: () => T): T {
  const previous = currentLanguage();
  setLanguage(language);
  try {
    return action();
  } finally {
    setLanguage(previous);
  }
}
