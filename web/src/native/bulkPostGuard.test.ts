import { describe, expect, it, vi } from "vitest";
import { guardBulkPosts, type PostingScope, UNREADABLE_MESSAGE } from "./bulkPostGuard";

const BULK = "tavro://localhost/.bulk/abc";

// A worker scope whose fetch records what would leave it.
function guardedScope() {
  const sent: { address: string; body: unknown }[] = [];
  const fetch = vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
    sent.push({ address: input instanceof Request ? input.url : String(input), body: init?.body });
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

describe("guardBulkPosts", () => {
  it.each([
    ["a Blob", new Blob(["abc"])],
    ["a typed Blob", new Blob(["abc"], { type: "application/json" })],
  ])("reads %s posted to a message address into bytes", async (_, blob) => {
    const { scope, sent } = guardedScope();
    await scope.fetch(BULK, { method: "POST", body: blob });
    expect(sent).toHaveLength(1);
    expect(sent[0]?.body).toBeInstanceOf(ArrayBuffer);
    expect(text(sent[0]?.body)).toBe("abc");
  });

  it("reads a Request's body into bytes, also at an address relative to the worker", async () => {
    const { scope, sent } = guardedScope();
    await scope.fetch(new Request(BULK, { method: "POST", body: new Blob(["abc"]) }));
    await scope.fetch(
      new Request(new URL("/.bulk/abc", "tavro://localhost/"), { method: "POST", body: "x" }),
    );
    expect(sent.map((s) => [s.address, text(s.body)])).toEqual([
      [BULK, "abc"],
      [BULK, "x"],
    ]);
  });

  it("refuses a form with a clear error and sends nothing", async () => {
    const { scope, sent } = guardedScope();
    const form = new FormData();
    form.append("a", "b");
    await expect(scope.fetch(BULK, { method: "POST", body: form })).rejects.toThrow(
      new TypeError(UNREADABLE_MESSAGE),
    );
    expect(sent).toEqual([]);
  });

  it("leaves bytes, text and posts elsewhere as they are", async () => {
    const { scope, sent } = guardedScope();
    const bytes = new Uint8Array([1, 2]);
    const blob = new Blob(["abc"]);
    await scope.fetch(BULK, { method: "POST", body: bytes });
    await scope.fetch(BULK, { method: "POST", body: "abc" });
    await scope.fetch("tavro://localhost/.bulkier/abc", { method: "POST", body: blob });
    await scope.fetch("not a :// address", { method: "POST", body: blob });
    expect(sent.map((s) => s.body)).toEqual([bytes, "abc", blob, blob]);
  });

  it("refuses a Blob or a form sent by XMLHttpRequest to a message address", () => {
    const send = vi.fn();
    class FakeRequest {
      open(_method: string, _address: string) {}
      send(body?: unknown) {
        send(body);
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
    request.open("POST", "/elsewhere");
    const blob = new Blob(["abc"]);
    request.send(blob);
    expect(send.mock.calls).toEqual([["abc"], [blob]]);
  });
});
