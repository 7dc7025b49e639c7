// The bridge script the program injects into its pages (src/platform/page_bridge.js), run in a
// realm of its own with the platform's fetch objects: Node's Request reads fetch's options as
// the web platform does (every member through the prototype chain, headers through their
// iterator first), so a page's hooks there see what the web view would show them.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { type Context, createContext, runInContext } from "node:vm";
import { afterEach, describe, expect, it } from "vitest";

const BRIDGE = readFileSync(
  fileURLToPath(new URL("../../../src/platform/page_bridge.js", import.meta.url)),
  "utf8",
);
const KEY = "bytes-0123456789abcdef0123456789abcdef";
const REFUSAL = "A message to Tavro is sent as text or bytes.";
const GRANT = '{"bulk":"message"}';
const BULK = "tavro://localhost/.bulk/abc";

type Post = { url: string; key: string | null; headers: Record<string, string>; body: string };

type Channel = {
  invoke(command: string, args?: unknown): Promise<unknown>;
  invokeHeld(command: string, args?: unknown): Promise<unknown>;
  invokeWithJson(command: string, json: Uint8Array | Uint8Array[]): Promise<unknown>;
  sendPieces(command: string, json: Uint8Array[]): Promise<unknown>;
};

type Page = typeof globalThis & {
  __TAVRO_NATIVE__: Channel;
  XMLHttpRequest: typeof FakeXhr;
};

// What XMLHttpRequest would send: the address, the mark and the body.
class FakeXhr {
  static sent: { address: string; mark: string | undefined; body: unknown }[] = [];
  private address = "";
  private mark: string | undefined;
  open(_method: string, address: string) {
    this.address = address;
    this.mark = undefined;
  }
  setRequestHeader(name: string, value: string) {
    if (name === "Tavro-Body") this.mark = value;
  }
  send(body?: unknown) {
    FakeXhr.sent.push({ address: this.address, mark: this.mark, body });
  }
}

// Original forms, taken before any test hooks a prototype.
const eachHeader = Headers.prototype.forEach;
const headersOf = (headers: Headers) => {
  const all: Record<string, string> = {};
  eachHeader.call(headers, (value, name) => (all[name] = value));
  return all;
};

/**
 * A page with the bridge run at its start, a channel that grants posts, and a fetch that records.
 * `answer` may answer a message itself (undefined: the channel's own answer).
 */
function bootPage(answer?: (text: string) => Promise<unknown> | undefined) {
  const posts: Post[] = [];
  const messages: string[] = [];
  let grants = 0;
  const port = {
    postMessage: (text: string) => {
      messages.push(text);
      const own = answer?.(text);
      if (own !== undefined) return own;
      if (text === GRANT)
        return Promise.resolve(JSON.stringify({ bulk: `${++grants}`.padStart(64, "0") }));
      return Promise.resolve(JSON.stringify({ ok: true, value: text.length }));
    },
  };
  // Reads the options as the web view's fetch does; answers with the reply text's length.
  const fetchDouble = async (input: RequestInfo | URL, init?: RequestInit) => {
    const request = new Request(input, init);
    const body = await request.text();
    const headers = headersOf(request.headers);
    posts.push({ url: request.url, key: headers["tavro-body"] ?? null, headers, body });
    return new Response(JSON.stringify({ ok: true, value: body.length }));
  };
  FakeXhr.sent = [];
  const realm = createContext({
    location: { protocol: "tavro:", host: "localhost", href: "tavro://localhost/index.html" },
    webkit: { messageHandlers: { tavro: port } },
    fetch: fetchDouble,
    XMLHttpRequest: FakeXhr,
    Blob,
    Headers,
    Request,
    Response,
    URL,
    URLSearchParams,
    TextEncoder,
    TextDecoder,
    EventTarget,
    Event,
    MessageEvent,
    btoa,
    setTimeout,
  });
  const page = runInContext("globalThis.window = globalThis; globalThis.top = globalThis", realm);
  runInContext(
    BRIDGE,
    realm,
  )({
    deliverKey: "__deliver",
    bulkThreshold: 64,
    bulkMessageRequest: GRANT,
    bulkBodyHeader: "Tavro-Body",
    bulkBodyBytes: KEY,
    bulkBodyRefusal: REFUSAL,
    renderer: null,
  });
  return { page: page as Page, realm, posts, messages };
}

// A page script that hangs a getter for every member of fetch's options (and of the bridge's
// own records), the header's name and the headers' iterator on a realm's Object.prototype, and
// wraps every reader of Headers; each looks for the key in what it is handed.
const MEMBERS = [
  "body",
  "cache",
  "credentials",
  "duplex",
  "headers",
  "integrity",
  "keepalive",
  "method",
  "mode",
  "priority",
  "redirect",
  "referrer",
  "referrerPolicy",
  "signal",
  "window",
  "dispatcher",
  "Tavro-Body",
  "tavro-body",
  "type",
  "endings",
  "name",
  Symbol.iterator,
];
const undo: (() => void)[] = [];
afterEach(() => {
  for (const step of undo.reverse()) step();
  undo.length = 0;
});

function watchForKey(realms: Context[]) {
  const seen: string[] = [];
  const look = (value: unknown, where: string, depth = 0): void => {
    if (typeof value === "string") {
      if (value.includes(KEY)) seen.push(where);
      return;
    }
    if (value === null || typeof value !== "object" || depth > 4 || ArrayBuffer.isView(value))
      return;
    try {
      eachHeader.call(value as Headers, (text, name) => look(text, `${where} ${name}`, depth + 1));
      return;
    } catch {
      // not a Headers
    }
    for (const name of Reflect.ownKeys(value)) {
      const described = Reflect.getOwnPropertyDescriptor(value, name);
      if (described && "value" in described)
        look(described.value, `${where}.${String(name)}`, depth + 1);
    }
  };
  for (const realm of realms) {
    const prototype = runInContext("Object.prototype", realm) as object;
    for (const name of MEMBERS) {
      Object.defineProperty(prototype, name, {
        configurable: true,
        get(this: unknown) {
          look(this, `Object.prototype[${String(name)}]`);
          return undefined;
        },
        set(this: object, value: unknown) {
          Object.defineProperty(this, name, { value, writable: true, enumerable: true });
        },
      });
      undo.push(() => delete (prototype as Record<PropertyKey, unknown>)[name]);
    }
  }
  const headers = Headers.prototype as unknown as Record<
    PropertyKey,
    (...rest: unknown[]) => unknown
  >;
  for (const name of ["entries", "forEach", "get", "has", "keys", "values", Symbol.iterator]) {
    const original = headers[name]!;
    headers[name] = function (this: unknown, ...rest: unknown[]) {
      look(this, `Headers.prototype[${String(name)}]`);
      return original.apply(this, rest);
    };
    undo.push(() => (headers[name] = original));
  }
  return seen;
}

const large = (n: number) => "x".repeat(n);
const bytesOf = (value: unknown) => new TextEncoder().encode(JSON.stringify(value));

describe("a large string reply in parts", () => {
  const PARTS = { one: "Grüße, ", two: "ein Stück 😀 ", three: "und das Ende." };
  const tokenOf = (name: string) => name.padEnd(64, "0");

  // Answers each part only once every part was asked for, the last first.
  function partsChannel(gone?: string) {
    let asked: (() => void)[] = [];
    return bootPage((text) => {
      if (text.includes('"cmd"'))
        return Promise.resolve(JSON.stringify({ parts: Object.keys(PARTS).map(tokenOf) }));
      const name = Object.keys(PARTS).find((key) => text === `{"part":"${tokenOf(key)}"}`);
      if (name === undefined) return undefined;
      return new Promise((resolve) => {
        asked.push(() =>
          resolve(
            name === gone
              ? JSON.stringify({ ok: false, value: "the reply's part is no longer there" })
              : [PARTS[name as keyof typeof PARTS]],
          ),
        );
        if (asked.length < 3) return;
        for (const answerPart of asked.reverse()) answerPart();
        asked = [];
      });
    });
  }

  it("asks for every part at once and gives the string put together in order", async () => {
    const whole = Object.values(PARTS).join("");
    const { page, messages } = partsChannel();
    await expect(page.__TAVRO_NATIVE__.invoke("load_workspace")).resolves.toBe(whole);
    await expect(page.__TAVRO_NATIVE__.invokeHeld("load_workspace")).resolves.toBe(whole);
    expect(messages.filter((text) => text.startsWith('{"part"'))).toHaveLength(6);
  });

  it("fails the call when a part is no longer there", async () => {
    const { page } = partsChannel("two");
    await expect(page.__TAVRO_NATIVE__.invoke("load_workspace")).rejects.toBe(
      "the reply's part is no longer there",
    );
  });
});

describe("the bridge's large posts", () => {
  it("carry the key, and no getter or iterator a page hangs on a prototype (its frame's included) sees it", async () => {
    const { page, realm, posts } = bootPage();
    const frame = createContext({});
    const seen = watchForKey([realm, frame]);
    const channel = page.__TAVRO_NATIVE__;
    await channel.invoke("save_workspace", { data: large(200) });
    await channel.invokeHeld("save_workspace", { data: large(200) });
    await channel.invokeWithJson("save_workspace", bytesOf({ data: large(200) }));
    await channel.sendPieces("save_workspace", [bytesOf({ data: large(200) })]);
    // The page's own posts to a message address, with its headers in every form, and options
    // made in a frame of its own.
    await page.fetch(BULK, {
      method: "POST",
      body: new Blob(["blob"]),
      headers: new Headers({ "X-Other": "1" }),
    });
    await page.fetch(BULK, { method: "POST", body: "text", headers: { "X-Other": "2" } });
    await page.fetch(
      new Request(BULK, { method: "POST", body: "request", headers: [["X-Other", "3"]] }),
    );
    const framed = runInContext("({})", frame) as RequestInit;
    framed.method = "POST";
    framed.body = "framed";
    await page.fetch(BULK, framed);

    expect(seen).toEqual([]);
    const message = (body: string) =>
      body.startsWith('{"cmd":"save_workspace","args":{"data":"xxx') ? "message" : body;
    expect(posts.map((post) => [post.key, post.headers["x-other"], message(post.body)])).toEqual([
      [KEY, undefined, "message"],
      [KEY, undefined, "message"],
      [KEY, undefined, "message"],
      [KEY, undefined, "message"],
      [KEY, "1", "blob"],
      [KEY, "2", "text"],
      [KEY, "3", "request"],
      [KEY, undefined, "framed"],
    ]);
  });
});

describe("the page's posts to a message address", () => {
  const dressed = <T extends object>(value: T, as: object): T => Object.setPrototypeOf(value, as);
  let reads = 0;
  const changing = {
    method: "POST",
    get body() {
      reads += 1;
      return reads === 1 ? "text" : new Blob(["blob"]);
    },
  };
  // What each body goes out as: its text, or refused with the clear error and nothing sent.
  type Case = { name: string; expected: string; call: () => [RequestInfo, RequestInit?] };
  it.each<Case>([
    {
      name: "a Blob",
      expected: "abc",
      call: () => [BULK, { method: "POST", body: new Blob(["abc"]) }],
    },
    {
      name: "a typed Blob",
      expected: "abc",
      call: () => [BULK, { method: "post", body: new Blob(["abc"], { type: "application/json" }) }],
    },
    {
      name: "a Blob dressed as an ArrayBuffer",
      expected: "abc",
      call: () => [
        BULK,
        { method: "POST", body: dressed(new Blob(["abc"]), ArrayBuffer.prototype) as BodyInit },
      ],
    },
    {
      name: "a Request's Blob",
      expected: "abc",
      call: () => [new Request(BULK, { method: "POST", body: new Blob(["abc"]) })],
    },
    {
      name: "bytes",
      expected: "ab",
      call: () => [BULK, { method: "POST", body: new Uint8Array([97, 98]) }],
    },
    { name: "text", expected: "abc", call: () => [BULK, { method: "POST", body: "abc" }] },
    {
      name: "search parameters",
      expected: "a=1",
      call: () => [BULK, { method: "POST", body: new URLSearchParams("a=1") }],
    },
    {
      name: "options whose body changes between reads",
      expected: "text",
      call: () => [BULK, changing],
    },
    {
      name: "a form",
      expected: "refused",
      call: () => [BULK, { method: "POST", body: new FormData() }],
    },
    {
      name: "a stream",
      expected: "refused",
      call: () => [BULK, { method: "POST", body: new Blob(["abc"]).stream() }],
    },
    {
      name: "a form dressed as search parameters",
      expected: "refused",
      call: () => [
        BULK,
        { method: "POST", body: dressed(new FormData(), URLSearchParams.prototype) },
      ],
    },
  ])("$name goes as $expected", async ({ expected, call }) => {
    const { page, posts } = bootPage();
    reads = 0;
    const [input, init] = call();
    const outcome = await page.fetch(input, init).then(
      () => posts.map((post) => [post.key, post.body]),
      (failure: unknown) => [String(failure), posts.length],
    );
    expect(outcome).toEqual(
      expected === "refused" ? [`TypeError: ${REFUSAL}`, 0] : [[KEY, expected]],
    );
    if (input === BULK && init === changing) expect(reads).toBe(1);
  });

  // Every spelling that reaches the native side as the program's own address (it lower-cases
  // the scheme and host, drops user details and an empty port) is marked; others are left as
  // the page gave them.
  it.each([
    ["tavro://localhost/.bulk/abc", true],
    ["tavro://LOCALHOST/.bulk/abc", true],
    ["TAVRO://LocalHost/.bulk/abc", true],
    ["tavro://localhost:/.bulk/abc", true],
    ["tavro://localhost/x/../.bulk/abc", true],
    ["tavro://localhost/%2Ebulk/abc", true],
    ["  tavro://LOCAL\tHOST/.bulk/abc\n", true],
    ["/.bulk/abc", true],
    [".bulk/abc", true],
    ["//LOCALHOST/.bulk/abc", true],
    ["tavro://localhost./.bulk/abc", false],
    ["tavro://localhost:80/.bulk/abc", false],
    ["tavro:/.bulk/abc", false],
    ["https://localhost/.bulk/abc", false],
    ["http://[::1", false],
  ])("%j is marked: %s", async (address, marked) => {
    const { page, posts } = bootPage();
    await page.fetch(address, { method: "POST", body: new Blob(["abc"]) }).catch(() => undefined);
    expect(posts.filter((post) => post.key === KEY).length).toBe(marked ? 1 : 0);
    if (marked) expect(posts[0]?.body).toBe("abc");
  });

  it("are sent as bytes only, even by the bridge's own step a page gets hold of through a hooked then", async () => {
    const { page, posts } = bootPage();
    const caught: ((value: unknown) => unknown)[] = [];
    const then = Promise.prototype.then;
    Promise.prototype.then = function (this: Promise<unknown>, ...steps: unknown[]) {
      for (const step of steps) if (typeof step === "function") caught.push(step as never);
      return then.apply(this, steps as never);
    } as typeof then;
    let posting: Promise<unknown>;
    try {
      posting = page.fetch(BULK, { method: "POST", body: new Blob(["abc"]) });
    } finally {
      Promise.prototype.then = then;
    }
    await posting;
    expect(caught.length).toBeGreaterThan(0);
    const outcomes = await Promise.all(
      caught.map((step) => Promise.resolve(step(new Blob(["forged"]))).catch(String)),
    );
    expect(outcomes).toContain(`TypeError: ${REFUSAL}`);
    expect(posts.map((post) => post.body)).toEqual(["abc"]);
  });

  it("never hands its key to XMLHttpRequest: a request a page holds goes out unmarked, wherever it is opened", () => {
    const { open, send, setRequestHeader } = FakeXhr.prototype;
    const { page } = bootPage();
    expect(page.XMLHttpRequest.prototype).toMatchObject({ open, send, setRequestHeader });
    const request = new page.XMLHttpRequest();
    request.open("POST", "/.bulk/abc");
    request.send("abc");
    // Opened at our own address, then again elsewhere by a frame's own open.
    request.open("POST", BULK);
    open.call(request, "POST", "http://ipc.localhost/");
    request.send("abc");
    expect(FakeXhr.sent).toEqual([
      { address: "/.bulk/abc", mark: undefined, body: "abc" },
      { address: "http://ipc.localhost/", mark: undefined, body: "abc" },
    ]);
  });
});
