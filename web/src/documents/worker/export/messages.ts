// The export side of the document worker: its requests as one discriminated union, checked
// at the worker boundary, and the file it answers with.
import { z } from "zod";
import type { LocalizedText } from "../../../i18n/language";

// The release content policy forbids eval; without this, zod probes for it with
// `new Function`, which the policy reports as a violation even though zod catches the throw.
z.config({ jitless: true });

export const DOCUMENT_FORMATS = ["pdf", "md", "docx"] as const;
export type DocumentFormat = (typeof DOCUMENT_FORMATS)[number];

const locale = z.enum(["de", "en"]);

export const DocumentExportRequestSchema = z.object({
  operation: z.literal("document-export"),
  locale,
  // Checked against the document schema by the handler, whose message the student sees.
  document: z.unknown(),
  format: z.string().max(16),
});

export const TABLE_FORMATS = ["xlsx", "csv"] as const;

export const TableExportRequestSchema = z.object({
  operation: z.literal("table-export"),
  locale,
  // Checked against the workbook schema by the handler.
  workbook: z.unknown(),
  format: z.string().max(16),
  options: z
    .object({
      sheetIndex: z.number().int().min(0).max(49).optional(),
      delimiter: z.enum([",", ";", "\t"]).optional(),
    })
    .optional(),
});

/** Every export operation the worker runs; the import side keeps its own union. */
export const ExportRequestSchema = z.discriminatedUnion("operation", [
  DocumentExportRequestSchema,
  TableExportRequestSchema,
]);

export type ExportRequest = z.infer<typeof ExportRequestSchema>;
export type DocumentExportRequest = z.infer<typeof DocumentExportRequestSchema>;
export type TableExportRequest = z.infer<typeof TableExportRequestSchema>;

export type ExportFile = { name: string; bytes: Uint8Array; mime: string; warnings?: string[] };

export const ExportFileSchema = z.object({
  name: z.string().min(1).max(255),
  bytes: z.instanceof(Uint8Array),
  mime: z.string().min(1).max(200),
  warnings: z.array(z.string().max(2_000)).max(20).optional(),
});

export const WorkerReplySchema = z.discriminatedUnion("ok", [
  z.object({ ok: z.literal(true), result: ExportFileSchema }),
  z.object({ ok: z.literal(false), message: z.string() }),
]);
export type WorkerReply = z.infer<typeof WorkerReplySchema>;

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
