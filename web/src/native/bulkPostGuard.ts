// A worker's posts to our own address go as bytes, as the page's own do: the web view hands a
// Blob, form or stream posted there to the native side only as a reference it cannot resolve,
// and asking for such a body would end the program. The native side therefore reads only posts
// that carry the mark of the page's bridge, which no worker has: large messages are posted by
// the bridge's own worker. This guard keeps a worker of ours from sending what cannot be
// handed over at all: a Blob (or a Request's body) is read into bytes first, a form or stream is
// refused with a clear error. The page's main world gets the same guard from the bridge script;
// worker entries import this module before anything else.

const BODY_HEADER = "Tavro-Body";
const BODY_BYTES = "bytes";

export const UNREADABLE_MESSAGE = "A message to Tavro is sent as text or bytes.";

/** The part of a worker's global scope the guard replaces. */
export type PostingScope = {
  fetch: typeof fetch;
  location: { href: string };
  XMLHttpRequest?: typeof XMLHttpRequest;
};

const unreadable = () => new TypeError(UNREADABLE_MESSAGE);

/** Bodies the web view hands over as bytes. */
const isBytes = (body: unknown) =>
  typeof body === "string" ||
  body instanceof ArrayBuffer ||
  ArrayBuffer.isView(body) ||
  body instanceof URLSearchParams;

const marked = (headers: HeadersInit | undefined) => {
  const all = new Headers(headers);
  all.set(BODY_HEADER, BODY_BYTES);
  return all;
};

/**
 * Whether an address is the program's own (tavro://localhost), in any spelling the native side
 * takes: scheme and host as the URL parser gives them, the host in any case (the parser keeps
 * the case of a custom scheme's host; the native side does not), user details and an empty port
 * left out. Every path counts, so no spelling of a message address slips past.
 */
export function isAppAddress(address: unknown, base: string): boolean {
  try {
    const url = new URL(String(address), base);
    return (
      url.protocol === "tavro:" && url.hostname.toLowerCase() === "localhost" && url.port === ""
    );
  } catch {
    return false;
  }
}

/** Wraps the scope's `fetch` and XMLHttpRequest for posts to the program's own address. */
export function guardBulkPosts(scope: PostingScope): void {
  const fetchFrom = scope.fetch.bind(scope);
  const toBulk = (address: unknown) => isAppAddress(address, scope.location.href);
  const guardedFetch = (input: RequestInfo | URL, init?: RequestInit): Promise<Response> => {
    const isRequest = input instanceof Request;
    if (!toBulk(isRequest ? input.url : input)) return fetchFrom(input, init);
    const method = init?.method ?? (isRequest ? input.method : "GET");
    if (method.toUpperCase() !== "POST") return fetchFrom(input, init);
    const body = init?.body;
    const headers = marked(init?.headers ?? (isRequest ? input.headers : undefined));
    if (body === undefined || body === null) {
      if (!isRequest) return fetchFrom(input, { ...init, headers });
      return input
        .arrayBuffer()
        .then((bytes) =>
          fetchFrom(input.url, { method: "POST", body: bytes, headers, cache: "no-store" }),
        );
    }
    if (body instanceof Blob) {
      return body
        .arrayBuffer()
        .then((bytes) => fetchFrom(input, { ...init, body: bytes, headers }));
    }
    if (isBytes(body)) return fetchFrom(input, { ...init, headers });
    return Promise.reject(unreadable());
  };
  Object.defineProperty(scope, "fetch", {
    value: guardedFetch,
    writable: true,
    configurable: true,
  });

  const xhr = scope.XMLHttpRequest?.prototype;
  if (!xhr) return;
  const { open, send, setRequestHeader } = xhr;
  const toBulkAddress = new WeakSet<XMLHttpRequest>();
  xhr.open = function (this: XMLHttpRequest, ...args: unknown[]) {
    if (toBulk(args[1])) toBulkAddress.add(this);
    else toBulkAddress.delete(this);
    return Reflect.apply(open, this, args) as void;
  } as XMLHttpRequest["open"];
  xhr.send = function (this: XMLHttpRequest, body?: Document | XMLHttpRequestBodyInit | null) {
    if (toBulkAddress.has(this)) {
      if (body !== undefined && body !== null && !isBytes(body)) throw unreadable();
      Reflect.apply(setRequestHeader, this, [BODY_HEADER, BODY_BYTES]);
    }
    return Reflect.apply(send, this, [body]) as void;
  };
}

declare const WorkerGlobalScope: (new () => unknown) | undefined;

if (typeof WorkerGlobalScope === "function" && self instanceof WorkerGlobalScope) {
  guardBulkPosts(self as unknown as PostingScope);
}
