// The messages between the page and the document worker. One discriminated union on `op`, so
// a new operation is one more member here and one more handler in operations.ts.
import { z } from "zod";

const LocaleSchema = z.enum(["de", "en"]);
// Numbers the requests to a worker that stays, so a late reply is never taken for the next one.
const RequestIdSchema = z.number().int().min(0).optional();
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
  id: RequestIdSchema,
  file: WorkerFileSchema,
});

export const DocumentExportRequestSchema = z.strictObject({
  op: z.literal("document-export"),
  locale: LocaleSchema,
  id: RequestIdSchema,
  // Checked by the writer itself with the document schema, whose message the student sees.
  document: z.unknown(),
  // Any text: a format no writer knows gets its own message from the dispatch.
  format: z.string().max(16),
});

export const TableExportRequestSchema = z.strictObject({
  op: z.literal("table-export"),
  locale: LocaleSchema,
  id: RequestIdSchema,
  // Checked by the writer itself with the workbook schema.
  workbook: z.unknown(),
  format: z.string().max(16),
  options: z
    .strictObject({
      sheetIndex: z.number().int().min(0).max(49).optional(),
      delimiter: z.enum([",", ";", "\t"]).optional(),
    })
    .optional(),
});

export const WorkerRequestSchema = z.discriminatedUnion("op", [
  ImportRequestSchema,
  DocumentExportRequestSchema,
  TableExportRequestSchema,
]);

export type WorkerRequest = z.infer<typeof WorkerRequestSchema>;
export type WorkerOperation = WorkerRequest["op"];
/** A request as callers write it; `runDocumentWorker` adds the interface language and id. */
export type WorkerRequestBody = WorkerRequest extends infer R
  ? R extends WorkerRequest
    ? Omit<R, "locale" | "id">
    : never
  : never;

/**
 * The worker's only reply. A failure travels as a code and the student's message, never as an
 * error object: the page cannot rely on the class of what was thrown in the worker.
 */
export type WorkerReply = (
  { ok: true; result: unknown } | { ok: false; code: string; message: string }
) & { id?: number };

export type { ExportFile } from "./export/messages";
