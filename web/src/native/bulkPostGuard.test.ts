import { describe, expect, it, vi } from "vitest";
import {
  guardBulkPosts,
  isAppAddress,
  type PostingScope,
  UNREADABLE_MESSAGE,
} from "./bulkPostGuard";

const BULK = "tavro://localhost/.bulk/abc";

// A worker scope whose fetch records what would leave it.
function guardedScope() {
  const sent: { address: string; body: unknown; mark: string | null }[] = [];
  const fetch = vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
    sent.push({
      address: input instanceof Request ? input.url : String(input),
      body: init?.body,
      mark: new Headers(init?.headers).get("Tavro-Body"),
    });
    return new Response("ok");
  });
  const scope: PostingScope = {
    fetch: fetch as unknown as typeof globalThis.fetch,
    location: { href: "tavro://localhost/assets/worker.js" },
  };
  guardBulkPosts(scope);
  return { scope, sent };
}

const text = (body: unknown) => new TextDecoder().decode(body as ArrayBuffer);

// Every spelling that reaches the native side as the program's own address (it lower-cases the
// scheme and host, drops user details and an empty port) is guarded; what it refuses unread
// before any body is asked for may pass either way, and is left alone here.
describe("isAppAddress", () => {
  const base = "tavro://localhost/index.html?window=workspace";
  it.each([
    ["tavro://localhost/.bulk/abc", true],
    ["tavro://LOCALHOST/.bulk/abc", true],
    ["TAVRO://LocalHost/.bulk/abc", true],
    ["tavro://user:secret@LOCALHOST/.bulk/abc", true],
    ["tavro://localhost:/.bulk/abc", true],
    ["tavro://localhost/./.bulk/abc", true],
    ["tavro://localhost/x/../.bulk/abc", true],
    ["tavro://localhost/%2Ebulk/abc", true],
    ["tavro://localhost/.bulk/abc?x=1#y", true],
    ["  tavro://LOCAL\tHOST/.bulk/abc\n", true],
    ["/.bulk/abc", true],
    [".bulk/abc", true],
    ["//LOCALHOST/.bulk/abc", true],
    ["tavro://localhost./.bulk/abc", false],
    ["tavro://localhost:80/.bulk/abc", false],
    ["tavro://local%68ost/.bulk/abc", false],
    ["tavro:/.bulk/abc", false],
    ["tavro:localhost/.bulk/abc", false],
    ["https://localhost/.bulk/abc", false],
    ["blob:tavro://localhost/abc", false],
    ["http://[::1", false],
  ])("%j → %s", (address, expected) => {
    expect(isAppAddress(address, base)).toBe(expected);
  });
});

describe("guardBulkPosts", () => {
  it("reads a Blob posted to a capitalised host into bytes, marked", async () => {
    const { scope, sent } = guardedScope();
    await scope.fetch(new URL("tavro://LOCALHOST/.bulk/abc"), {
      method: "POST",
      body: new Blob(["abc"]),
      headers: { "Tavro-Body": "bytes" },
    });
    expect(sent.map((s) => [text(s.body), s.mark])).toEqual([["abc", "bytes"]]);
  });

  it.each([
    ["a Blob", new Blob(["abc"])],
    ["a typed Blob", new Blob(["abc"], { type: "application/json" })],
  ])("reads %s posted to a message address into bytes, marked as such", async (_, blob) => {
    const { scope, sent } = guardedScope();
    await scope.fetch(BULK, { method: "POST", body: blob, headers: { "X-Other": "1" } });
    expect(sent).toHaveLength(1);
    expect(sent[0]?.body).toBeInstanceOf(ArrayBuffer);
    expect(text(sent[0]?.body)).toBe("abc");
    expect(sent[0]?.mark).toBe("bytes");
  });

  it("reads a Request's body into bytes, also at an address relative to the worker", async () => {
    const { scope, sent } = guardedScope();
    await scope.fetch(new Request(BULK, { method: "POST", body: new Blob(["abc"]) }));
    await scope.fetch(
      new Request(new URL("/.bulk/abc", "tavro://localhost/"), { method: "POST", body: "x" }),
    );
    expect(sent.map((s) => [s.address, text(s.body), s.mark])).toEqual([
      [BULK, "abc", "bytes"],
      [BULK, "x", "bytes"],
    ]);
  });

  it.each([
    ["a form", () => new FormData()],
    ["a stream", () => new Blob(["abc"]).stream()],
  ])("refuses %s with a clear error and sends nothing", async (_, body) => {
    const { scope, sent } = guardedScope();
    await expect(scope.fetch(BULK, { method: "POST", body: body() })).rejects.toThrow(
      new TypeError(UNREADABLE_MESSAGE),
    );
    expect(sent).toEqual([]);
  });

  it("marks bytes and text posted to a message address, and leaves everything else alone", async () => {
    const { scope, sent } = guardedScope();
    const bytes = new Uint8Array([1, 2]);
    const blob = new Blob(["abc"]);
    await scope.fetch(BULK, { method: "POST", body: bytes });
    await scope.fetch(BULK, { method: "post", body: "abc" });
    await scope.fetch(BULK, { cache: "no-store" });
    await scope.fetch("https://localhost/.bulk/abc", { method: "POST", body: blob });
    await scope.fetch("https://example.com/not-ours", { method: "POST", body: blob });
    expect(sent.map((s) => [s.body, s.mark])).toEqual([
      [bytes, "bytes"],
      ["abc", "bytes"],
      [undefined, null],
      [blob, null],
      [blob, null],
    ]);
  });

  it("marks what XMLHttpRequest sends to a message address, and refuses a Blob or a form", () => {
    const sent: [unknown, string | undefined][] = [];
    class FakeRequest {
      private mark: string | undefined;
      open(_method: string, _address: string) {
        this.mark = undefined;
      }
      setRequestHeader(name: string, value: string) {
        if (name === "Tavro-Body") this.mark = value;
      }
      send(body?: unknown) {
        sent.push([body, this.mark]);
      }
    }
    const scope = {
      fetch: vi.fn(),
      location: { href: "tavro://localhost/" },
      XMLHttpRequest: FakeRequest,
    } as unknown as PostingScope;
    guardBulkPosts(scope);
    const request = new FakeRequest();
    request.open("POST", "/.bulk/abc");
    expect(() => request.send(new Blob(["abc"]))).toThrow(UNREADABLE_MESSAGE);
    expect(() => request.send(new FormData())).toThrow(UNREADABLE_MESSAGE);
    request.send("abc");
    request.open("POST", "https://example.com/elsewhere");
    const blob = new Blob(["abc"]);
    request.send(blob);
    expect(sent).toEqual([
      ["abc", "bytes"],
      [blob, undefined],
    ]);
  });
});
