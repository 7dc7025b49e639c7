// The page side of the exports: each runs as one operation of the document worker, and what
// comes back is checked before the page offers it as a file.
import { localized } from "../../../i18n/language";
import { ImportError } from "../../import/errors";
import { WORKER_MESSAGES } from "../../import/messages";
import type { TavroDocument } from "../../model/schema";
import type { Workbook } from "../../model/workbook";
import { runDocumentWorker } from "../runDocumentWorker";
import { ExportFileSchema, type ExportFile } from "./messages";

function checked(result: unknown): ExportFile {
  const file = ExportFileSchema.safeParse(result);
  if (!file.success) throw new ImportError(localized(WORKER_MESSAGES.invalidReply));
  return file.data;
}

/** A result document as Markdown, Word or PDF; any other format is refused by the worker. */
export async function exportDocument(
  document: TavroDocument,
  format: string,
  signal?: AbortSignal,
): Promise<ExportFile> {
  return checked(await runDocumentWorker({ op: "document-export", document, format }, signal));
}

/** One sheet of a workbook as CSV, or the whole workbook as XLSX. */
export async function exportTable(
  workbook: Workbook,
  format: string,
  sheetIndex = 0,
  signal?: AbortSignal,
): Promise<ExportFile> {
  return checked(
    await runDocumentWorker(
      { op: "table-export", workbook, format, options: { sheetIndex } },
      signal,
    ),
  );
}
