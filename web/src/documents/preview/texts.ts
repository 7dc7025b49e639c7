// Texts of the document preview and the PDF viewer.
import type { LocalizedText } from "../../i18n/language";

export const PREVIEW_TEXTS = {
  pageBreak: { de: "Seitenumbruch", en: "Page break" },
  todo: { de: "offen", en: "to do" },
  done: { de: "erledigt", en: "done" },
  openingPdf: { de: "PDF wird geöffnet …", en: "Opening the PDF …" },
  previousPage: { de: "Vorherige Seite", en: "Previous page" },
  nextPage: { de: "Nächste Seite", en: "Next page" },
  zoomOut: { de: "Verkleinern", en: "Zoom out" },
  zoomIn: { de: "Vergrößern", en: "Zoom in" },
  region: { de: "PDF-Vorschau", en: "PDF preview" },
  page: { de: "Seite ", en: "Page " },
  rendering: { de: "Seite wird dargestellt …", en: "Rendering page …" },
  noContext: { de: "Darstellung ist nicht verfügbar", en: "Rendering isn't available" },
  noText: {
    de: "Kein Textlayer. Sobald du die Datei in einer Aufgabe verwendest, erkennt Tavro gescannte Seiten lokal – prüfe das Ergebnis danach hier.",
    en: "This page has no text layer yet. When you use the file in a task, Tavro recognizes scanned pages locally – check the result here afterwards.",
  },
  sourcePassage: { de: "Quellenstelle: ", en: "Source passage: " },
  useSelection: {
    de: "Markierten PDF-Text für Anfrage verwenden",
    en: "Use selected PDF text in request",
  },
  selectionHint: {
    de: "Markiere im Seitentext einen Ausschnitt, um nur diesen für die nächste Anfrage zu verwenden.",
    en: "Select a passage in the page text to use only that part in your next request.",
  },
  pageText: { de: "Seitentext", en: "Page text" },
} satisfies Record<string, LocalizedText>;
