import { beforeEach, describe, expect, it } from "vitest";
import { setLanguage } from "../../i18n/language";
import { checkDropContext, cleanDroppedLink, type DragData, readDropData } from "./dropContext";

function drag(data: Record<string, string>, files: File[] = []): DragData {
  return {
    types: [...Object.keys(data), ...(files.length > 0 ? ["Files"] : [])],
    files,
    getData: (type) => data[type] ?? "",
  };
}

const file = (name: string, size: number) => new File([new Uint8Array(size)], name);

const capture = {
  version: 1,
  title: "Lecture notes",
  url: "http://example.org/notes?session=abc&page=2#top",
  text: "Some selected words",
  capturedAt: "2027-03-01T10:00:00+01:00",
  scope: "selection",
};

describe("cleanDroppedLink", () => {
  beforeEach(() => setLanguage("en"));

  it.each([
    ["https://example.org/a?token=1&x=2#frag", "https://example.org/a?x=2"],
    ["https://user:pw@example.org/", "https://example.org/"],
    [
      "https://example.org/?API_KEY=1&Signature=2&authCode=3&jwt=4&q=ok",
      "https://example.org/?q=ok",
    ],
    ["https://example.org/?session_id=1&PASSWORD=2&secret=3", "https://example.org/"],
    ["https://EXAMPLE.org/a/../b", "https://example.org/b"],
  ])("%s → %s", (input, cleaned) => {
    expect(cleanDroppedLink(input, true)).toBe(cleaned);
  });

  it.each([
    ["", "The dropped link is invalid."],
    ["not a link", "The dropped link is invalid."],
    ["https://example.org/\u0007", "The dropped link is invalid."],
    [`https://example.org/${"a".repeat(2_030)}`, "The dropped link is invalid."],
    ["http://example.org/", "Drop an HTTPS link on Tavro."],
    ["mailto:someone@example.org", "Drop an HTTPS link on Tavro."],
    ["javascript:alert(1)", "Drop an HTTPS link on Tavro."],
  ])("refuses %j", (input, message) => {
    expect(() => cleanDroppedLink(input, true)).toThrow(message);
  });

  it("allows plain HTTP only when asked to", () => {
    expect(cleanDroppedLink("http://example.org/?key=1", false)).toBe("http://example.org/");
  });
});

describe("readDropData", () => {
  beforeEach(() => setLanguage("en"));

  it("reads a uri-list without its comment and empty lines", () => {
    const list = "https://a.example/\r\n# a comment\n\n  https://b.example/x  \n";
    expect(readDropData(drag({ "text/uri-list": list }))).toEqual({
      kind: "urls",
      urls: ["https://a.example/", "https://b.example/x"],
    });
  });

  it("checks plain text that is one address as a link", () => {
    expect(readDropData(drag({ "text/plain": " https://x.example/?token=t&x=1#f " }))).toEqual({
      kind: "urls",
      urls: ["https://x.example/?x=1"],
    });
    expect(() => readDropData(drag({ "text/plain": "mailto:a@example.org" }))).toThrow(
      "Drop an HTTPS link on Tavro.",
    );
    expect(readDropData(drag({ "text/plain": "  see https://x.example/ here " }))).toEqual({
      kind: "text",
      text: "see https://x.example/ here",
    });
  });

  it("counts the files before their sizes", () => {
    const thirteen = [
      file("empty.txt", 0),
      ...Array.from({ length: 12 }, (_, i) => file(`${i}.txt`, 3)),
    ];
    expect(() => readDropData(drag({}, thirteen))).toThrow("Drop 1 to 12 files on Tavro.");
    expect(() => readDropData(drag({}, thirteen.slice(0, 12)))).toThrow(
      "Each dropped file must be between 1 byte and 25 MB.",
    );
    expect(readDropData(drag({}, thirteen.slice(1)))).toMatchObject({ kind: "files" });
  });

  it("accepts a browser page with an http address and cleans it; the same link alone is refused", () => {
    const data = drag({ "application/x-tavro-browser-context": JSON.stringify(capture) });
    expect(readDropData(data)).toEqual({
      kind: "browser",
      capture: { ...capture, url: "http://example.org/notes?page=2" },
    });
    expect(() => readDropData(drag({ "text/uri-list": capture.url }))).toThrow(
      "Drop an HTTPS link on Tavro.",
    );
  });

  it.each([
    [{ "application/x-tavro-browser-context": "{" }, "The dropped browser data is invalid."],
    [
      { "application/x-tavro-browser-context": JSON.stringify({ ...capture, extra: 1 }) },
      "The dropped browser data doesn't match Tavro's context format.",
    ],
    [
      { "application/x-tavro-browser-context": JSON.stringify({ ...capture, text: "   " }) },
      "The dropped browser data is empty or too large.",
    ],
    [
      { "application/x-tavro-browser-context": "x".repeat(1_048_577) },
      "The dropped browser data is too large.",
    ],
    [{ "text/uri-list": "a".repeat(24_601) }, "The dropped list of links is too large."],
    [{ "text/plain": "   " }, "The dropped text is empty."],
    [
      { "text/plain": "a\0b" },
      "Dropped text can have at most 100,000 characters and no binary data.",
    ],
    [{ "text/html": "<b>x</b>" }, "No supported files, links or text were dropped."],
  ])("refuses %#", (data, message) => {
    expect(() => readDropData(drag(data))).toThrow(message);
  });
});

describe("checkDropContext", () => {
  it("checks contexts built elsewhere too", () => {
    setLanguage("de");
    expect(() => checkDropContext(null)).toThrow("Keine unterstützten Kontextdaten abgelegt.");
    expect(() => checkDropContext({ kind: "window" })).toThrow(/Systemauswahl/);
    expect(() => checkDropContext({ kind: "urls", urls: [] })).toThrow(
      "Lege 1 bis 12 HTTPS-Links auf Tavro ab.",
    );
    expect(() => checkDropContext({ kind: "files", files: ["a"] })).toThrow(/zwischen 1 Byte/);
  });
});
