// Messages of drops and window captures on the bar, German and English.
import type { LocalizedText } from "../../i18n/language";

export const DROP_TEXTS = {
  browserTooLarge: {
    de: "Die abgelegten Browserdaten sind zu groß.",
    en: "The dropped browser data is too large.",
  },
  browserInvalid: {
    de: "Die abgelegten Browserdaten sind ungültig.",
    en: "The dropped browser data is invalid.",
  },
  linkListTooLarge: {
    de: "Die abgelegte Linkliste ist zu groß.",
    en: "The dropped list of links is too large.",
  },
  nothingSupported: {
    de: "Keine unterstützten Dateien, Links oder Texte abgelegt.",
    en: "No supported files, links or text were dropped.",
  },
  noContext: {
    de: "Keine unterstützten Kontextdaten abgelegt.",
    en: "Nothing Tavro can use was dropped.",
  },
  fileCount: { de: "Lege 1 bis 12 Dateien auf Tavro ab.", en: "Drop 1 to 12 files on Tavro." },
  fileSize: {
    de: "Jede abgelegte Datei muss zwischen 1 Byte und 25 MB groß sein.",
    en: "Each dropped file must be between 1 byte and 25 MB.",
  },
  linkCount: {
    de: "Lege 1 bis 12 HTTPS-Links auf Tavro ab.",
    en: "Drop 1 to 12 HTTPS links on Tavro.",
  },
  browserFormat: {
    de: "Die abgelegten Browserdaten entsprechen nicht dem Tavro-Kontextformat.",
    en: "The dropped browser data doesn't match Tavro's context format.",
  },
  browserEmpty: {
    de: "Die abgelegten Browserdaten sind leer oder zu groß.",
    en: "The dropped browser data is empty or too large.",
  },
  unsupportedKind: {
    de: "Dieser Drop enthält keinen unterstützten Kontext. Fenster werden über die ausdrückliche Systemauswahl aufgenommen.",
    en: "This drop contains nothing Tavro can use. Windows are added through the system's own window picker.",
  },
  linkInvalid: { de: "Der abgelegte Link ist ungültig.", en: "The dropped link is invalid." },
  linkHttps: { de: "Lege einen HTTPS-Link auf Tavro ab.", en: "Drop an HTTPS link on Tavro." },
  textEmpty: { de: "Der abgelegte Text ist leer.", en: "The dropped text is empty." },
  textTooLong: {
    de: "Der abgelegte Text darf höchstens 100.000 Zeichen enthalten und keine Binärdaten.",
    en: "Dropped text can have at most 100,000 characters and no binary data.",
  },
  droppedText: { de: "Abgelegter Text", en: "Dropped text" },
  droppedTextScope: { de: "Bewusst abgelegter Text", en: "Text you dropped on Tavro" },
  droppedBrowserScope: { de: "Abgelegter Browsertext", en: "Dropped browser text" },
  selectedText: { de: "Ausgewählter Text", en: "Selected text" },
  pageContent: { de: "Zugänglicher Seiteninhalt", en: "Accessible page content" },
  linkScope: {
    de: "Nur abgelegte HTTPS-URL · kein Seiten- oder Fensterinhalt",
    en: "Dropped HTTPS URL only · no page or window content",
  },
  linkAdded: { de: "Link wurde", en: "link was" },
  linksAdded: { de: "Links wurden", en: "links were" },
  addedSuffix: { de: " hinzugefügt. ", en: " added. " },
  anotherLinkFailed: {
    de: "Ein weiterer Link konnte nicht übernommen werden.",
    en: "Another link couldn't be added.",
  },
  links: { de: "Links", en: "links" },
  nothingHere: { de: "Hier kann nichts abgelegt werden.", en: "Nothing can be dropped here." },
  canceled: { de: "Die Aufnahme wurde abgebrochen.", en: "Adding it was canceled." },
  desktopOnly: {
    de: "Fenster aufnehmen geht nur im Desktop-Widget.",
    en: "Window capture only works in the desktop widget.",
  },
} as const satisfies Record<string, LocalizedText>;
