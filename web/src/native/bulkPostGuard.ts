// A worker's posts to a message address go as bytes, as the page's own do: the web view hands
// a Blob, form or stream posted to our own address to the native side only as a reference it
// cannot resolve there, and reading such a body would end the program. The native side
// therefore reads only posts marked as bytes. A Blob (or a Request's body) is read here first
// and every post to a message address is marked; a form or stream is refused with a clear
// error. The page's main world gets the same guard from the bridge script; worker entries
// import this module before anything else.

const BULK_PREFIX = "tavro://localhost/.bulk/";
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

/** Wraps the scope's `fetch` and XMLHttpRequest for posts to a message address. */
export function guardBulkPosts(scope: PostingScope): void {
  const fetchFrom = scope.fetch.bind(scope);
  const toBulk = (address: unknown) => {
    try {
      return new URL(String(address), scope.location.href).href.startsWith(BULK_PREFIX);
    } catch {
      return false;
    }
  };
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
