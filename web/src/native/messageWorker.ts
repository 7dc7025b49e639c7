// Puts one large message together from its pieces and posts it to the address the page was
// given; answers with the reply text's bytes. One message per worker.
import "./bulkPostGuard";
import type { MessagePost, MessagePostAnswer } from "./messagePost";
import { joined } from "./textSlices";

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<MessagePost>) => void) | null;
  postMessage: (message: MessagePostAnswer, transfer?: Transferable[]) => void;
};

scope.onmessage = (event) => {
  const { sendTo, pieces } = event.data;
  const body = joined(pieces);
  fetch(sendTo, { method: "POST", body, cache: "no-store" })
    .then(async (response) => {
      if (!response.ok) throw new Error(`The message could not be sent (${response.status}).`);
      const reply = await response.arrayBuffer();
      scope.postMessage({ ok: true, reply }, [reply]);
    })
    .catch((failure: unknown) =>
      scope.postMessage({
        ok: false,
        error: failure instanceof Error ? failure.message : String(failure),
      }),
    );
};
