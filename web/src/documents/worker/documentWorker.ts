// The document worker's entry: one request in, one reply out (a file's bytes transferred); the
// page ends the worker after.
import "../zodJitless";
import { handleWorkerMessage, replyTransfer } from "./operations";

self.addEventListener("message", (event: MessageEvent<unknown>) => {
  void handleWorkerMessage(event.data).then((reply) =>
    self.postMessage(reply, { transfer: replyTransfer(reply) }),
  );
});
