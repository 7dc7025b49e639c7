// The export writers the worker runs. They live with their formats (PDF, Word, Markdown,
// XLSX, CSV); this table is where the worker finds them.
import type { ExportFile } from "./protocol";
import type { z } from "zod";
import type { DocumentExportRequestSchema, TableExportRequestSchema } from "./protocol";

export type DocumentExportRequest = z.infer<typeof DocumentExportRequestSchema>;
export type TableExportRequest = z.infer<typeof TableExportRequestSchema>;

export interface ExportWriters {
  document?: (request: DocumentExportRequest) => Promise<ExportFile>;
  table?: (request: TableExportRequest) => Promise<ExportFile>;
}

/** Filled in by the writers' own modules, which the worker entry imports. */
export const EXPORT_WRITERS: ExportWriters = {};
