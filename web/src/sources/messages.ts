// The student-facing texts of adding sources.
import type { LocalizedText } from "../i18n/language";

export const INTAKE_TEXTS = {
  reading: { de: "Lese ein …", en: "Reading …" },
  canceled: { de: "Die Aufnahme wurde abgebrochen.", en: "Adding it was canceled." },
  noText: { de: "Da war kein Text drin.", en: "There was no text in it." },
  tooLong: {
    de: "Der Text ist zu lang (maximal 100.000 Zeichen).",
    en: "The text is too long (100,000 characters at most).",
  },
  httpsOnly: { de: "Bitte einen HTTPS-Link verwenden.", en: "Please use an HTTPS link." },
  oneFileRead: { de: "1 Datei wurde eingelesen. ", en: "1 file was read. " },
  filesRead: { de: " Dateien wurden eingelesen. ", en: " files were read. " },
  files: { de: "Dateien", en: "files" },
  pastedText: { de: "Eingefügter Text", en: "Pasted text" },
  draggedText: { de: "Gezogener Text", en: "Dragged text" },
  linkScope: {
    de: "Nur der Link – kein angemeldeter Seiteninhalt",
    en: "Only the link – no signed-in page content",
  },
  selectedText: { de: "Ausgewählter Text", en: "Selected text" },
  pageContent: { de: "Zugänglicher Seiteninhalt", en: "Accessible page content" },
  dropHint: { de: "Loslassen – ich schnapp's mir!", en: "Let go – I'll grab it!" },
  addFile: { de: "Datei hinzufügen", en: "Add a file" },
  picture: { de: "Bild", en: "Picture" },
  pictureCut: {
    de: "ist unvollständig (abgeschnitten, etwa durch einen abgebrochenen Download); ein Teil des Bildes fehlt. Lade es erneut herunter, wenn du es ganz brauchst.",
    en: "is incomplete (cut off, for example by an interrupted download); part of the picture is missing. Download it again if you need all of it.",
  },
  pictureScope: { de: "Bild · lokal gespeichert", en: "Picture · stored locally" },
  pictureWarning: {
    de: "Bild eines Fotos oder Screenshots. Tavro erkennt den Text lokal, sobald du eine Aufgabe startest.",
    en: "Image of a photo or screenshot. Tavro recognizes the text locally as soon as you start a task.",
  },
} as const satisfies Record<string, LocalizedText>;
