// The picture worker: decodes one picture and, when it is large, scales it into a JPEG, away
// from the page's main thread. One picture per worker; the page ends it after the answer.
import "../../native/bulkPostGuard";
import { isUnreadablePicture } from "./errors";
import { preparePictureHere, type PictureReply } from "./picture";

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<Uint8Array>) => void) | null;
  postMessage: (message: PictureReply, transfer?: Transferable[]) => void;
};

scope.onmessage = (event) => {
  preparePictureHere(event.data).then(
    (bytes) => {
      const own = bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength;
      scope.postMessage({ ok: true, bytes }, own ? [bytes.buffer] : []);
    },
    (error: unknown) => scope.postMessage({ ok: false, unreadable: isUnreadablePicture(error) }),
  );
};
