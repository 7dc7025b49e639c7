// A large reply as the bridge can hand it over: the address to fetch its reply text from, once,
// so the page can read it in a worker instead of having it copied and parsed on its main thread.

/** A command's reply: its value, or, when it was large, where to fetch its reply text. */
export type LargeReply<T> = { value: T } | { replyAt: string };

/** The value of a reply text given as bytes; a failed command's reply is thrown, as invoke does. */
export function replyOfBytes(bytes: ArrayBuffer | Uint8Array): unknown {
  const reply = JSON.parse(new TextDecoder().decode(bytes)) as { ok?: unknown; value?: unknown };
  if (reply.ok === true) return reply.value;
  throw reply.value;
}

/** Fetches a held reply (it can be fetched once) and gives its value, or throws its failure. */
export async function fetchHeldReply(address: string): Promise<unknown> {
  const response = await fetch(address, { cache: "no-store" });
  if (!response.ok) throw new Error(`The reply could not be transferred (${response.status}).`);
  return replyOfBytes(await response.arrayBuffer());
}
