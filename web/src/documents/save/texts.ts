// What the student reads while saving a result, in German and English.
import type { LocalizedText } from "../../i18n/language";

export const SAVE_TEXTS = {
  saved: { de: "Gespeichert: ", en: "Saved: " },
  saveAsStart: { de: "Als ", en: "Save as " },
  saveAsEnd: { de: " speichern", en: "" },
  noTable: {
    de: "Im Ergebnis war keine Tabelle – Tavro hat es als Word-Dokument vorbereitet.",
    en: "The result had no table – Tavro prepared it as a Word document.",
  },
  invalidEdit: {
    de: "Die letzte Bearbeitung ist noch nicht gültig. Mach sie rückgängig oder passe sie an.",
    en: "The last edit is not valid yet. Undo or adjust it.",
  },
  conflictTitle: { de: "Originaldatei wurde verändert", en: "The original file was changed" },
  conflictText: {
    de: "Tavro überschreibt sie nicht. Speichere dein Ergebnis einfach unter neuem Namen.",
    en: "Tavro won't overwrite it. Just save your result under a new name.",
  },
  saveCopy: { de: "Als Kopie speichern", en: "Save as a copy" },
  close: { de: "Schließen", en: "Close" },
} satisfies Record<string, LocalizedText>;
