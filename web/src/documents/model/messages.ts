// Texts of the document model, as German/English pairs chosen by the interface language.
import type { LocalizedText } from "../../i18n/language";

export const MODEL_MESSAGES = {
  tooLarge: {
    de: "Das Dokument überschreitet eine Million Zeichen.",
    en: "The document exceeds one million characters.",
  },
  tableColumns: {
    de: "Tabellenzeilen müssen gleich viele Spalten enthalten.",
    en: "Table rows must all have the same number of columns.",
  },
  tableAlign: {
    de: "Die Tabellenausrichtung passt nicht zur Spaltenzahl.",
    en: "The table alignment does not match the number of columns.",
  },
  listLevels: {
    de: "Listeneinträge und ihre Ebenen passen nicht zusammen.",
    en: "List items and their levels do not match.",
  },
  sourceMissing: {
    de: "Die Quellenstelle verweist auf keinen vorhandenen Kontext.",
    en: "The cited passage does not refer to any available source.",
  },
  sourceVersion: {
    de: "Die Quellenstelle bezieht sich auf eine andere Dokumentversion.",
    en: "The cited passage refers to a different version of the document.",
  },
  quoteNotFound: {
    de: "Die angegebene Textstelle ist in dieser Quelle nicht belegt.",
    en: "The quoted passage cannot be found in this source.",
  },
  newDocument: { de: "Neues Dokument", en: "New document" },
} satisfies Record<string, LocalizedText>;
