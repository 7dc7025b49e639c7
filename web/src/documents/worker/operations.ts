// What the document worker does for each request, free of the worker's messaging so that it
// can be tested directly.
import { localized, setLanguage } from "../../i18n/language";
import { ImportError } from "../import/errors";
import { readImportFile } from "../import/readImportFile";
import { WORKER_MESSAGES } from "../import/messages";
import { EXPORT_WRITERS } from "./exports";
import { WorkerRequestSchema, type WorkerReply, type WorkerRequest } from "./protocol";

function unavailable(): never {
  throw new ImportError(localized(WORKER_MESSAGES.unsupported));
}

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
      return (EXPORT_WRITERS.document ?? unavailable)(request);
    case "table-export":
      return (EXPORT_WRITERS.table ?? unavailable)(request);
  }
}

/** The reply to one message; every failure becomes {ok false} with the student's message. */
export async function handleWorkerMessage(data: unknown): Promise<WorkerReply> {
  const parsed = WorkerRequestSchema.safeParse(data);
  if (!parsed.success) return { ok: false, message: localized(WORKER_MESSAGES.failed) };
  setLanguage(parsed.data.locale);
  try {
    return { ok: true, result: await perform(parsed.data) };
  } catch (error) {
    // Only our own messages reach the student; a library's inner error text would not help.
    const own = error instanceof ImportError && error.message !== "";
    return { ok: false, message: own ? error.message : localized(WORKER_MESSAGES.failed) };
  }
}
