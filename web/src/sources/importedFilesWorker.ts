// Reads one large reply of the file reader away from the page's main thread: its text, the
// base64 of each file and the `File` made of it. One reply per worker; the page ends it after.
import { replyOfBytes } from "../native/largeReply";
import { filesOfReply, type ImportedFilesReply } from "./importedFiles";

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<ArrayBuffer>) => void) | null;
  postMessage: (message: ImportedFilesReply) => void;
};

scope.onmessage = (event) => {
  let value: unknown;
  try {
    value = replyOfBytes(event.data);
  } catch (failure) {
    // The command failed: its {code, message} goes to the page as it came.
    if (!(failure instanceof Error)) {
      scope.postMessage({ ok: false, failure });
      return;
    }
    scope.postMessage({ ok: false, broken: failure.message });
    return;
  }
  try {
    scope.postMessage({ ok: true, files: filesOfReply(value) });
  } catch (failure) {
    scope.postMessage({
      ok: false,
      broken: failure instanceof Error ? failure.message : String(failure),
    });
  }
};
