// A worker's posts to a message address go as bytes, as the page's own do: the web view hands
// a Blob or a form posted to our own address to the native side only as a reference it cannot
// resolve there, and reading such a body would end the program. A Blob (or a Request's body)
// is read here first, a form is refused with a clear error. The page's main world gets the
// same guard from the bridge script; worker entries import this module before anything else.

const BULK_PREFIX = "tavro://localhost/.bulk/";

export const UNREADABLE_MESSAGE = "A message to Tavro is sent as text or bytes.";

/** The part of a worker's global scope the guard replaces. */
export type PostingScope = {
  fetch: typeof fetch;
  location: { href: string };
  XMLHttpRequest?: typeof XMLHttpRequest;
};

const unreadable = () => new TypeError(UNREADABLE_MESSAGE);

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
    const body = init?.body;
    if (body instanceof FormData) return Promise.reject(unreadable());
    if (body instanceof Blob) {
      return body.arrayBuffer().then((bytes) => fetchFrom(input, { ...init, body: bytes }));
    }
    if (isRequest && body === undefined && input.method === "POST") {
      return input
        .arrayBuffer()
        .then((bytes) => fetchFrom(input.url, { method: "POST", body: bytes, cache: "no-store" }));
    }
    return fetchFrom(input, init);
  };
  Object.defineProperty(scope, "fetch", {
    value: guardedFetch,
    writable: true,
    configurable: true,
  });

  const xhr = scope.XMLHttpRequest?.prototype;
  if (!xhr) return;
  const { open, send } = xhr;
  const toBulkAddress = new WeakSet<XMLHttpRequest>();
  xhr.open = function (this: XMLHttpRequest, ...args: unknown[]) {
    if (toBulk(args[1])) toBulkAddress.add(this);
    else toBulkAddress.delete(this);
    return Reflect.apply(open, this, args) as void;
  } as XMLHttpRequest["open"];
  xhr.send = function (this: XMLHttpRequest, body?: Document | XMLHttpRequestBodyInit | null) {
    if (toBulkAddress.has(this) && (body instanceof Blob || body instanceof FormData)) {
      throw unreadable();
    }
    return Reflect.apply(send, this, [body]) as void;
  };
}

declare const WorkerGlobalScope: (new () => unknown) | undefined;

if (typeof WorkerGlobalScope === "function" && self instanceof WorkerGlobalScope) {
  guardBulkPosts(self as unknown as PostingScope);
}
