// The export side of the document worker: its formats, the file it answers with, and the
// messages the student reads.
import { z } from "zod";
import { localized, type LocalizedText } from "../../../i18n/language";

export const DOCUMENT_FORMATS = ["pdf", "md", "docx"] as const;
export type DocumentFormat = (typeof DOCUMENT_FORMATS)[number];
export const TABLE_FORMATS = ["xlsx", "csv"] as const;
export type TableFormat = (typeof TABLE_FORMATS)[number];

/** A file the page offers for download or saving. */
export type ExportFile = { name: string; bytes: Uint8Array; mime: string; warnings?: string[] };

// Checked by its tag, not by `instanceof`: the bytes come from the worker's realm.
const BytesSchema = z.custom<Uint8Array>(
  (value) => Object.prototype.toString.call(value) === "[object Uint8Array]",
);

/** What an export answers with, checked when it reaches the page. */
export const ExportFileSchema = z.strictObject({
  name: z.string().min(1).max(255),
  bytes: BytesSchema,
  mime: z.string().min(1).max(200),
  warnings: z.array(z.string().max(2_000)).max(20).optional(),
});

/** A refusal of an export whose message the student reads as it is. */
export class ExportError extends Error {
  constructor(text: LocalizedText) {
    super(localized(text));
    this.name = "ExportError";
  }
}

export const EXPORT_MESSAGES = {
  unsupportedFormat: {
    de: "Dieses Dokumentformat wird nicht unterstützt.",
    en: "This document format is not supported.",
  },
  unsupportedTableFormat: {
    de: "Dieses Tabellenformat wird nicht unterstützt.",
    en: "This table format is not supported.",
  },
  invalidWorkbook: {
    de: "Die Tabelle ist ungültig und wurde nicht exportiert.",
    en: "The table is invalid and was not exported.",
  },
  unsupportedOperation: {
    de: "Diese lokale Dokumentoperation wird nicht unterstützt.",
    en: "This local document operation is not supported.",
  },
  failed: {
    de: "Die lokale Dokumentverarbeitung ist fehlgeschlagen.",
    en: "Local document processing failed.",
  },
  invalidReply: {
    de: "Die lokale Dokumentverarbeitung hat keine gültige Antwort geliefert.",
    en: "Local document processing returned an invalid response.",
  },
  interrupted: {
    de: "Die lokale Dokumentverarbeitung wurde unterbrochen. Deine bisherigen Dokumente bleiben erhalten.",
    en: "Local document processing was interrupted. Your existing documents are kept.",
  },
  unavailable: {
    de: "Die lokale Hintergrundverarbeitung ist in dieser Umgebung nicht verfügbar.",
    en: "Local background processing is not available in this environment.",
  },
  timeout: {
    de: "Die lokale Dokumentverarbeitung hat das Zeitlimit überschritten. Der Vorgang wurde beendet; bitte einen kleineren Ausschnitt verwenden.",
    en: "Local document processing took longer than its time limit. The operation was stopped; please use a smaller excerpt.",
  },
  defaultName: { de: "Tavro-Dokument", en: "Tavro document" },
} satisfies Record<string, LocalizedText>;

/**
 * The warning for citation markers whose source the document does not have ("[S9]"). Shown to
 * the student, so in the interface's language, whatever the document's.
 */
export function unknownCitationWarning(markers: readonly string[]): string {
  const named = markers.slice(0, 6).join(", ");
  const one = markers.length === 1;
  return localized({
    de: `${one ? "Die Quellenangabe" : "Die Quellenangaben"} ${named} ${one ? "verweist" : "verweisen"} auf keine vorhandene Quelle und ${one ? "steht" : "stehen"} unverändert im Text.`,
    en: `${one ? "The citation" : "The citations"} ${named} ${one ? "refers" : "refer"} to no available source and ${one ? "is" : "are"} left in the text as written.`,
  });
}

/**
 * The warning for markers written as a link's text ("[S1](https://…)"), printed as links; in the
 * interface's language, like the other warnings shown to the student.
 */
export function linkedCitationWarning(markers: readonly string[]): string {
  const named = markers.slice(0, 6).join(", ");
  const one = markers.length === 1;
  return localized({
    de: `${one ? "Die Quellenangabe" : "Die Quellenangaben"} ${named} ${one ? "ist" : "sind"} als Link geschrieben und ${one ? "steht" : "stehen"} als Link im Text, nicht als Verweis auf eine Quelle.`,
    en: `${one ? "The citation" : "The citations"} ${named} ${one ? "is" : "are"} written as a link and ${one ? "stays" : "stay"} in the text as a link, not as a reference to a source.`,
  });
}

/** The warning for characters the PDF fonts cannot draw, naming the first six. */
export function missingCharactersWarning(characters: readonly string[]): string {
  const shown = characters.slice(0, 6).join(" ");
  return localized({
    de: `Einige Zeichen kann die PDF-Schrift nicht darstellen (${shown}). Die Word- und die Markdown-Datei behalten sie.`,
    en: `The PDF font cannot display some characters (${shown}). The Word and Markdown files keep them.`,
  });
}
