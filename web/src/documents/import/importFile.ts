// The page's way in for source files: PDFs are read here on the main thread (pdf.js runs its
// own worker), every other format in the document worker.
import type { TavroDocument } from "../model/schema";
import type { Workbook } from "../model/workbook";
import type { ExportFile } from "../worker/protocol";
import { runDocumentWorker } from "../worker/runDocumentWorker";
import { checkImportFile } from "./checks";
import { throwIfAborted } from "./errors";
import { readImportFile } from "./readImportFile";
import type { ImportFileLike, ImportResult } from "./types";

export interface ImportOptions {
  signal?: AbortSignal;
}

export async function importFile(
  file: ImportFileLike,
  options: ImportOptions = {},
): Promise<ImportResult> {
  const { signal } = options;
  if (file.name.toLowerCase().endsWith(".pdf")) return readImportFile(file, signal);
  throwIfAborted(signal);
  // Refuse what the checks refuse before reading a possibly huge file into memory.
  checkImportFile(file.name, file.type, file.size);
  const bytes = new Uint8Array(await file.arrayBuffer());
  throwIfAborted(signal);
  return runDocumentWorker<ImportResult>(
    { op: "import", file: { name: file.name, type: file.type, size: file.size, bytes } },
    signal,
  );
}

export function exportDocument(
  document: TavroDocument,
  format: "md" | "docx" | "pdf",
  signal?: AbortSignal,
): Promise<ExportFile> {
  return runDocumentWorker<ExportFile>({ op: "document-export", document, format }, signal);
}

export function exportTable(
  workbook: Workbook,
  format: "xlsx" | "csv",
  sheetIndex: number,
  signal?: AbortSignal,
): Promise<ExportFile> {
  return runDocumentWorker<ExportFile>(
    { op: "table-export", workbook, format, sheetIndex },
    signal,
  );
}
