// Module worker entry of the export side: one request in, one reply out, the bytes transferred.
import { localized } from "../../../i18n/language";
import { handleExportRequest } from "./handle";
import { EXPORT_MESSAGES } from "./messages";

type WorkerScope = {
  addEventListener(type: "message", listener: (event: MessageEvent) => void): void;
  postMessage(message: unknown, transfer: Transferable[]): void;
};
const scope = globalThis as unknown as WorkerScope;

async function respond(message: unknown): Promise<void> {
  try {
    const file = await handleExportRequest(message);
    scope.postMessage({ ok: true, result: file }, [file.bytes.buffer]);
  } catch (error) {
    const text =
      error instanceof Error && error.message !== ""
        ? error.message
        : localized(EXPORT_MESSAGES.failed);
    scope.postMessage({ ok: false, message: text }, []);
  }
}

scope.addEventListener("message", (event) => {
  void respond(event.data);
});
