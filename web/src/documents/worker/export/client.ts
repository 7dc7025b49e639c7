// The page side of a document export: the request runs in its own module worker, which is
// ended when the export settles, is cancelled or runs past its time limit.
import { currentLanguage, localized } from "../../../i18n/language";
import type { TavroDocument } from "../../model/schema";
import {
  EXPORT_MESSAGES,
  WorkerReplySchema,
  type DocumentFormat,
  type ExportFile,
} from "./messages";

const TIME_LIMIT_MS = 120_000;

export function exportDocument(
  document: TavroDocument,
  format: DocumentFormat,
  signal?: AbortSignal,
): Promise<ExportFile> {
  if (signal?.aborted === true)
    return Promise.reject(new DOMException("Document operation aborted", "AbortError"));
  if (typeof Worker === "undefined")
    return Promise.reject(new Error(localized(EXPORT_MESSAGES.unavailable)));
  const worker = new Worker(new URL("./worker.ts", import.meta.url), {
    type: "module",
    name: "tavro-local-document",
  });
  return new Promise<ExportFile>((resolve, reject) => {
    const timer = setTimeout(
      () => settle(() => reject(new Error(localized(EXPORT_MESSAGES.timeout)))),
      TIME_LIMIT_MS,
    );
    const onAbort = () =>
      settle(() => reject(new DOMException("Document operation aborted", "AbortError")));
    function settle(action: () => void): void {
      clearTimeout(timer);
      signal?.removeEventListener("abort", onAbort);
      worker.terminate();
      action();
    }
    signal?.addEventListener("abort", onAbort);
    worker.addEventListener("message", (event: MessageEvent) => {
      const reply = WorkerReplySchema.safeParse(event.data);
      settle(() => {
        if (!reply.success) reject(new Error(localized(EXPORT_MESSAGES.invalidReply)));
        else if (reply.data.ok) resolve(reply.data.result);
        else reject(new Error(reply.data.message || localized(EXPORT_MESSAGES.failed)));
      });
    });
    worker.addEventListener("error", () =>
      settle(() => reject(new Error(localized(EXPORT_MESSAGES.interrupted)))),
    );
    worker.postMessage({
      operation: "document-export",
      locale: currentLanguage(),
      document,
      format,
    });
  });
}
