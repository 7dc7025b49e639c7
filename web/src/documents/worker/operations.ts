// What the document worker does for each request, free of the worker's messaging so that it
// can be tested directly: import a source file, or export a result document or a workbook.
import { localized, setLanguage } from "../../i18n/language";
import { ImportError } from "../import/errors";
import { readImportFile } from "../import/readImportFile";
import { WORKER_MESSAGES } from "../import/messages";
import { DocumentValidationError } from "../model/validate";
import { PdfExportError } from "../pdf/messages";
import { exportDocumentFile, exportTableFile } from "./export/handle";
import { EXPORT_MESSAGES, ExportError } from "./export/messages";
import { WorkerRequestSchema, type WorkerReply, type WorkerRequest } from "./protocol";

const OPERATIONS = new Set(["import", "document-export", "table-export"]);

async function perform(request: WorkerRequest): Promise<unknown> {
  switch (request.op) {
    case "import": {
      const { file } = request;
      return readImportFile({
        name: file.name,
        type: file.type,
        size: file.size,
        arrayBuffer: () => Promise.resolve(file.bytes.slice().buffer),
      });
    }
    case "document-export":
      return exportDocumentFile(request);
    case "table-export":
      return exportTableFile(request);
  }
}

/** Failures whose message was written for the student; a library's inner text would not help. */
function ownMessage(error: unknown): string | undefined {
  const own =
    error instanceof ImportError ||
    error instanceof ExportError ||
    error instanceof PdfExportError ||
    error instanceof DocumentValidationError;
  return own && error.message !== "" ? error.message : undefined;
}

/** The reply to one message; every failure becomes {ok false} with the student's message. */
export async function handleWorkerMessage(data: unknown): Promise<WorkerReply> {
  const parsed = WorkerRequestSchema.safeParse(data);
  if (!parsed.success) {
    const op = (data as { op?: unknown } | null)?.op;
    const text = OPERATIONS.has(op as string)
      ? WORKER_MESSAGES.failed
      : EXPORT_MESSAGES.unsupportedOperation;
    return { ok: false, message: localized(text) };
  }
  setLanguage(parsed.data.locale);
  try {
    return { ok: true, result: await perform(parsed.data) };
  } catch (error) {
    return { ok: false, message: ownMessage(error) ?? localized(WORKER_MESSAGES.failed) };
  }
}

/** The buffers of a reply that move to the page instead of being copied. */
export function replyTransfer(reply: WorkerReply): Transferable[] {
  if (!reply.ok) return [];
  const bytes = (reply.result as { bytes?: unknown } | null)?.bytes;
  if (!(bytes instanceof Uint8Array) || !(bytes.buffer instanceof ArrayBuffer)) return [];
  const whole = bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength;
  return whole ? [bytes.buffer] : [];
}
