// Texts of the PDF export, as German/English pairs chosen by the interface language.
import { localized, type LocalizedText } from "../../i18n/language";

export const PDF_MESSAGES = {
  fontLoad: {
    de: "Die lokale PDF-Schrift konnte nicht geladen werden.",
    en: "The local PDF font could not be loaded.",
  },
  fontInvalid: {
    de: "Die lokale PDF-Schrift ist keine gültige statische TrueType-Schrift.",
    en: "The local PDF font is not a valid static TrueType font.",
  },
  fontRestricted: {
    de: "Die PDF-Schrift erlaubt keine vollständige Einbettung.",
    en: "The PDF font does not permit full embedding.",
  },
  fontSubset: {
    de: "Tavro bettet PDF-Schriften vollständig ein.",
    en: "Tavro always embeds PDF fonts in full.",
  },
  shaping: {
    de: "Diese Zeichenfolge benötigt eine PDF-Schriftformung, die Tavro noch nicht unterstützt. Bitte DOCX oder Markdown exportieren.",
    en: "This character sequence needs PDF text shaping that Tavro does not support yet. Please export as DOCX or Markdown.",
  },
  tooManyGlyphs: {
    de: "Der PDF-Export enthält zu viele unterschiedliche Zeichenfolgen. Bitte DOCX oder Markdown exportieren.",
    en: "The PDF export contains too many different character sequences. Please export as DOCX or Markdown.",
  },
  embeddingInvalid: { de: "Ungültige PDF-Schrifteinbettung.", en: "Invalid PDF font embedding." },
  embeddingIncomplete: {
    de: "Die PDF-Schrift wurde nicht vollständig eingebettet.",
    en: "The PDF font was not embedded completely.",
  },
  tooManyPages: {
    de: "Der PDF-Export überschreitet 500 Seiten.",
    en: "The PDF export exceeds 500 pages.",
  },
} satisfies Record<string, LocalizedText>;

/** An export failure whose message is already in the interface language. */
export class PdfExportError extends Error {
  constructor(text: LocalizedText, options?: ErrorOptions) {
    super(localized(text), options);
    this.name = "PdfExportError";
  }
}

export function unsupportedCharacter(text: string): PdfExportError {
  return new PdfExportError({
    de: `Die PDF-Schrift unterstützt das Zeichen „${text}“ nicht. Bitte DOCX oder Markdown exportieren.`,
    en: `The PDF font does not support the character “${text}”. Please export as DOCX or Markdown.`,
  });
}
