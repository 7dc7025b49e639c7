// What the document worker does for each request, free of the worker's messaging so that it
// can be tested directly: import a source file, or export a result document or a workbook.
import { localized, setLanguage } from "../../i18n/language";
import { readImportFile } from "../import/readImportFile";
import { WORKER_MESSAGES } from "../import/messages";
import { exportDocumentFile, exportTableFile } from "./export/handle";
import { EXPORT_MESSAGES } from "./export/messages";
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

// The failures whose message was written for the student, by the name each of them carries; a
// library's inner text would not help. Known by name and not by class: a reader chunk loaded
// on demand may bring its own copy of the error classes (WebKitGTK loads the worker's entry a
// second time for such a chunk), and an `instanceof` test then fails for the very same error.
const OWN_FAILURES = new Set([
  "ImportError",
  "ExportError",
  "PdfExportError",
  "DocumentValidationError",
]);

/** The code and message of a failure written for the student, or nothing for any other. */
export function ownFailure(error: unknown): { code: string; message: string } | undefined {
  if (typeof error !== "object" || error === null) return undefined;
  const { name, message } = error as { name?: unknown; message?: unknown };
  if (typeof name !== "string" || !OWN_FAILURES.has(name)) return undefined;
  return typeof message === "string" && message !== "" ? { code: name, message } : undefined;
}

/** The reply to one message; every failure becomes {ok false} with the student's message. */
export async function handleWorkerMessage(data: unknown): Promise<WorkerReply> {
  const parsed = WorkerRequestSchema.safeParse(data);
  if (!parsed.success) {
    const op = (data as { op?: unknown } | null)?.op;
    return OPERATIONS.has(op as string)
      ? { ok: false, code: "failed", message: localized(WORKER_MESSAGES.failed) }
      : {
          ok: false,
          code: "unsupported-operation",
          message: localized(EXPORT_MESSAGES.unsupportedOperation),
        };
  }
  setLanguage(parsed.data.locale);
  const id = parsed.data.id === undefined ? {} : { id: parsed.data.id };
  try {
    return { ok: true, result: await perform(parsed.data), ...id };
  } catch (error) {
    const failure = ownFailure(error) ?? {
      code: "failed",
      message: localized(WORKER_MESSAGES.failed),
    };
    return { ok: false, ...failure, ...id };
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
