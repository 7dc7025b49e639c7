// The picture worker: one piece of picture work (decoding, scaling, encoding) away from the
// page's main thread. One job per worker; the page ends it after the answer.
import { isUnreadablePicture } from "./errors";
import type { PictureReply } from "./picture";
import { runPictureJob, type PictureJob } from "./pictureWork";

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<PictureJob>) => void) | null;
  postMessage: (message: PictureReply, transfer?: Transferable[]) => void;
};

scope.onmessage = (event) => {
  runPictureJob(event.data).then(
    (output) => {
      const { image } = output;
      const own = image.byteOffset === 0 && image.byteLength === image.buffer.byteLength;
      scope.postMessage({ ok: true, ...output }, own ? [image.buffer] : []);
    },
    (error: unknown) => scope.postMessage({ ok: false, unreadable: isUnreadablePicture(error) }),
  );
};
