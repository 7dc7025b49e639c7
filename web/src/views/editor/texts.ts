// Texts of the editor view and the rich-text editor.
import type { LocalizedText } from "../../i18n/language";

export const EDITOR_TEXTS = {
  title: { de: "Titel", en: "Title" },
  untitled: { de: "Unbenanntes Dokument", en: "Untitled document" },
  loading: { de: "Editor lädt …", en: "Loading the editor …" },
  opening: { de: "Editor wird geöffnet …", en: "Opening the editor …" },
  area: { de: "Dokument bearbeiten", en: "Edit document" },
  toolbar: { de: "Dokument formatieren", en: "Format document" },
  bold: { de: "Fett", en: "Bold" },
  italic: { de: "Kursiv", en: "Italic" },
  heading1: { de: "Überschrift 1", en: "Heading 1" },
  heading2: { de: "Überschrift 2", en: "Heading 2" },
  bulletList: { de: "Aufzählung", en: "Bulleted list" },
  orderedList: { de: "Nummerierte Liste", en: "Numbered list" },
  table: { de: "Tabelle einfügen", en: "Insert table" },
  undo: { de: "Rückgängig", en: "Undo" },
  redo: { de: "Wiederholen", en: "Redo" },
  pageBreak: { de: "Seitenumbruch", en: "Page break" },
  linkHint: {
    de: "Mit Strg oder ⌘ und Klick im Browser öffnen",
    en: "Ctrl or ⌘ + click to open in your browser",
  },
  beyondFormat: {
    de: "Diese Editor-Änderung überschreitet das unterstützte Dokumentformat.",
    en: "This edit goes beyond the supported document format.",
  },
  notSaved: {
    de: " Passe die Änderung an oder mache sie rückgängig. Bis dahin wird diese Fassung weder gespeichert noch exportiert.",
    en: " Adjust the change or undo it. Until then, this version won't be saved or exported.",
  },
} satisfies Record<string, LocalizedText>;
