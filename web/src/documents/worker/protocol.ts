// The messages between the page and the document worker. One discriminated union on `op`, so
// a new operation is one more member here and one more handler in operations.ts.
import { z } from "zod";

const LocaleSchema = z.enum(["de", "en"]);
// Checked by its tag, not by `instanceof`: bytes may come from another realm.
const BytesSchema = z.custom<Uint8Array>(
  (value) => Object.prototype.toString.call(value) === "[object Uint8Array]",
);

/** A file handed to the worker: what the picker or drop reported, and its bytes. */
export const WorkerFileSchema = z.strictObject({
  name: z.string(),
  type: z.string(),
  size: z.number().int().min(0),
  bytes: BytesSchema,
});

export const ImportRequestSchema = z.strictObject({
  op: z.literal("import"),
  locale: LocaleSchema,
  file: WorkerFileSchema,
});

export const DocumentExportRequestSchema = z.strictObject({
  op: z.literal("document-export"),
  locale: LocaleSchema,
  // Checked by the writer itself with the document schema.
  document: z.unknown(),
  format: z.enum(["md", "docx", "pdf"]),
});

export const TableExportRequestSchema = z.strictObject({
  op: z.literal("table-export"),
  locale: LocaleSchema,
  // Checked by the writer itself with the workbook schema.
  workbook: z.unknown(),
  format: z.enum(["xlsx", "csv"]),
  sheetIndex: z.number().int().min(0),
});

export const WorkerRequestSchema = z.discriminatedUnion("op", [
  ImportRequestSchema,
  DocumentExportRequestSchema,
  TableExportRequestSchema,
]);

export type WorkerRequest = z.infer<typeof WorkerRequestSchema>;
export type WorkerOperation = WorkerRequest["op"];
/** A request as callers write it; `runDocumentWorker` adds the interface language. */
export type WorkerRequestBody = WorkerRequest extends infer R
  ? R extends WorkerRequest
    ? Omit<R, "locale">
    : never
  : never;

/** The worker's only reply. */
export type WorkerReply = { ok: true; result: unknown } | { ok: false; message: string };

/** A file the page offers for download or saving. */
export interface ExportFile {
  name: string;
  bytes: Uint8Array;
  mime: string;
  warnings?: string[];
}
