// A large reply as the bridge can hand it over: the bytes of its whole reply text, which the
// page reads in a worker instead of having it parsed on its main thread.

/** A command's reply: its value, or, when it was large, the bytes of its reply text. */
export type LargeReply<T> = { value: T } | { replyBytes: ArrayBuffer };

/** The value of a reply given as bytes; a failed command's reply is thrown, as invoke does. */
export function replyOfBytes(bytes: ArrayBuffer | Uint8Array): unknown {
  const reply = JSON.parse(new TextDecoder().decode(bytes)) as { ok?: unknown; value?: unknown };
  if (reply.ok === true) return reply.value;
  throw reply.value;
}
