// Texts of local text recognition and PDF merging, as German/English pairs.
import type { LocalizedText } from "../../i18n/language";

export const OCR_MESSAGES = {
  canceled: { de: "Lokale Texterkennung abgebrochen.", en: "Local text recognition was canceled." },
  invalidTimeLimit: { de: "Ungültige OCR-Zeitgrenze.", en: "Invalid OCR time limit." },
  timedOut: {
    de: "Die lokale Texterkennung hat die Zeitgrenze erreicht. Bitte eine kleinere oder klarere Seite verwenden.",
    en: "Local text recognition reached its time limit. Please use a smaller or clearer page.",
  },
  pdfTooLarge: {
    de: "Für lokale OCR sind PDFs bis 25 MiB erlaubt.",
    en: "Local OCR accepts PDFs up to 25 MiB.",
  },
  invalidPage: { de: "Ungültige PDF-Seite für OCR.", en: "Invalid PDF page for OCR." },
  pageMissing: {
    de: "Die angeforderte OCR-Seite ist nicht verfügbar.",
    en: "The requested OCR page is not available.",
  },
  pageSize: { de: "Ungültige PDF-Seitengröße.", en: "Invalid PDF page size." },
  pagePixels: {
    de: "Die PDF-Seite überschreitet die OCR-Bildgrenze.",
    en: "The PDF page exceeds the OCR image limit.",
  },
  noPreview: {
    de: "Die lokale Bildvorschau ist nicht verfügbar.",
    en: "The local image preview is not available.",
  },
  pageNotPrepared: {
    de: "Die PDF-Seite konnte nicht als Bild vorbereitet werden.",
    en: "The PDF page could not be prepared as an image.",
  },
  preparedTooLarge: {
    de: "Das vorbereitete OCR-Bild ist zu groß.",
    en: "The prepared OCR image is too large.",
  },
  invalidSource: { de: "Ungültige OCR-Quelle.", en: "Invalid OCR source." },
  invalidImage: {
    de: "Ungültiges oder zu großes OCR-Bild.",
    en: "Invalid or oversized OCR image.",
  },
  engineLoad: {
    de: "Lokale OCR konnte nicht gestartet werden. Bitte die gebündelten Ressourcen und WebAssembly-Unterstützung prüfen.",
    en: "Local OCR could not be started. Please check the bundled resources and WebAssembly support.",
  },
  textInvalid: {
    de: "Der erkannte OCR-Text überschreitet die erlaubte Größe oder ist ungültig.",
    en: "The recognized OCR text exceeds the allowed size or is invalid.",
  },
  failed: {
    de: "Die lokale Texterkennung ist fehlgeschlagen. Bitte eine klarere Seite verwenden und die lokalen OCR-Ressourcen prüfen.",
    en: "Local text recognition failed. Please use a clearer page and check the local OCR resources.",
  },
  /** The engine broke down (a crash, no memory, no start, no answer in time): not the page's fault. */
  pictureNotReadNow: {
    de: "Tavro konnte dieses Bild gerade nicht lesen. Bitte starte die Aufgabe gleich noch einmal.",
    en: "Tavro could not read this picture just now. Please start the task again in a moment.",
  },
  pageNotReadNow: {
    de: "Tavro konnte diese Seite gerade nicht lesen. Bitte starte die Aufgabe gleich noch einmal.",
    en: "Tavro could not read this page just now. Please start the task again in a moment.",
  },
  noRecognition: {
    de: "Die lokale Texterkennung ist nicht verfügbar.",
    en: "Local text recognition isn't available.",
  },
  imageNotPrepared: {
    de: "Das Bild konnte nicht vorbereitet werden.",
    en: "The image couldn't be prepared.",
  },
  noText: {
    de: "Auf dieser Seite wurde kein lesbarer Text erkannt.",
    en: "OCR recognized no readable text on this page.",
  },
  lowConfidence: {
    de: "Die Erkennungssicherheit ist niedrig. Prüfe besonders Namen, Beträge und Daten.",
    en: "OCR confidence is low. Check names, amounts and dates especially carefully.",
  },
  partlyRead: {
    de: "Nur ein Teil des Bildes ergab Text; wahrscheinlich fehlt etwas. Vergleiche den Text mit dem Bild.",
    en: "Only part of the picture gave text; something is probably missing. Compare the text with the picture.",
  },
  misreads: {
    de: "OCR kann Zeichen, Zahlen und Reihenfolgen falsch erkennen. Bitte den Text mit der Seite vergleichen.",
    en: "OCR can misread characters, numbers and reading order. Please compare the text with the page.",
  },
  structures: {
    de: "Tabellen, Formeln, Handschrift und Bildinhalte werden nicht zuverlässig rekonstruiert.",
    en: "OCR does not reliably reconstruct tables, formulas, handwriting or image content.",
  },
  scannedPagesRead: {
    de: "Gescannte Seiten wurden lokal per Texterkennung gelesen; Zahlen und Namen bitte prüfen.",
    en: "Scanned pages were read locally with text recognition (OCR); please check numbers and names.",
  },
  scannedScope: { de: "gescannte Seiten lokal erkannt", en: "scanned pages recognized locally" },
} satisfies Record<string, LocalizedText>;

export const MERGE_MESSAGES = {
  tooFew: {
    de: "Zum Zusammenfügen braucht Tavro mindestens zwei PDFs.",
    en: "To merge, Tavro needs at least two PDFs.",
  },
  canceled: { de: "Abgebrochen", en: "Canceled" },
  mergedName: { de: "Zusammengefügt.pdf", en: "Merged.pdf" },
} satisfies Record<string, LocalizedText>;

/** A picture refused when it is added, named so the student knows which one. */
export function pictureRefused(name: string): LocalizedText {
  return {
    de: `„${name}“: ${OCR_MESSAGES.invalidImage.de}`,
    en: `"${name}": ${OCR_MESSAGES.invalidImage.en}`,
  };
}

/** A picture whose header declares more pixels than Tavro decodes, with the limit in words. */
export function pictureTooLarge(name: string, width: number, height: number): LocalizedText {
  const megapixels = (width * height) / 1_000_000;
  const de = (value: number, digits = 0) =>
    value.toLocaleString("de-DE", { maximumFractionDigits: digits });
  const en = (value: number, digits = 0) =>
    value.toLocaleString("en-US", { maximumFractionDigits: digits });
  return {
    de: `„${name}“ ist mit ${de(width)} × ${de(height)} Pixeln (${de(megapixels, 1)} Megapixel) zu groß. Tavro nimmt Bilder bis 50 Megapixel und höchstens 16.384 Pixel Breite oder Höhe; verkleinere das Bild und füge es erneut hinzu.`,
    en: `"${name}" is too large at ${en(width)} × ${en(height)} pixels (${en(megapixels, 1)} megapixels). Tavro takes pictures of up to 50 megapixels and at most 16,384 pixels wide or high; scale it down and add it again.`,
  };
}

/** A cut-off picture that no decoder can show. */
export function pictureCutOff(name: string): LocalizedText {
  return {
    de: `„${name}“ ist unvollständig (abgeschnitten, etwa durch einen abgebrochenen Download) und lässt sich nicht lesen. Lade das Bild erneut herunter.`,
    en: `"${name}" is incomplete (cut off, for example by an interrupted download) and can't be read. Download the picture again.`,
  };
}

/** A stored picture that recognition passed over, so the other sources could still be read. */
export function pictureSkipped(name: string): LocalizedText {
  return {
    de: `„${name}“ ließ sich nicht als Bild lesen und wurde bei der Texterkennung übersprungen.`,
    en: `"${name}" couldn't be read as a picture and was skipped by text recognition.`,
  };
}
