// Fetches and reads one large reply of the file reader away from the page's main thread: its
// text, the base64 of each file and the `File` made of it. One reply per worker; the page ends
// it after the answer.
import { fetchHeldReply } from "../native/largeReply";
import { filesOfReply, type ImportedFilesReply } from "./importedFiles";

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<string>) => void) | null;
  postMessage: (message: ImportedFilesReply) => void;
};

const broken = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure));

scope.onmessage = (event) => {
  fetchHeldReply(event.data).then(
    (value) => {
      try {
        scope.postMessage({ ok: true, files: filesOfReply(value) });
      } catch (failure) {
        scope.postMessage({ ok: false, broken: broken(failure) });
      }
    },
    (failure: unknown) => {
      // The command failed: its {code, message} goes to the page as it came.
      if (failure instanceof Error) scope.postMessage({ ok: false, broken: broken(failure) });
      else scope.postMessage({ ok: false, failure });
    },
  );
};
