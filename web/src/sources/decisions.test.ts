import { describe, expect, it } from "vitest";
import { setLanguage } from "../i18n/language";
import { appendToAsk, dragDepth, droppedTextName, pasteDecision } from "./decisions";

setLanguage("de");

const prose = (length: number) =>
  "Die Mitochondrien sind das Kraftwerk der Zelle. ".repeat(20).slice(0, length);

describe("pasteDecision", () => {
  it.each([
    ["files anywhere", { hasFiles: true, text: "", target: "editable" }, { action: "files" }],
    [
      "200 characters into the ask field",
      { hasFiles: false, text: prose(200), target: "ask" },
      { action: "default" },
    ],
    [
      "200 characters elsewhere in the page",
      { hasFiles: false, text: prose(200), target: "page" },
      { action: "text", name: "Die Mitochondrien sind das Kraftwerk" },
    ],
    [
      "601 characters into the ask field",
      { hasFiles: false, text: prose(601), target: "ask" },
      { action: "text" },
    ],
    [
      "601 characters into another field",
      { hasFiles: false, text: prose(601), target: "editable" },
      { action: "default" },
    ],
    [
      "an https link on the page",
      { hasFiles: false, text: " https://de.wikipedia.org/wiki/Zelle ", target: "page" },
      { action: "link", url: "https://de.wikipedia.org/wiki/Zelle", name: "de.wikipedia.org" },
    ],
    [
      "an http link on the page",
      { hasFiles: false, text: "http://example.org", target: "page" },
      { action: "refuse", message: "Bitte einen HTTPS-Link verwenden." },
    ],
    [
      "an https link into the ask field",
      { hasFiles: false, text: "https://example.org", target: "ask" },
      { action: "default" },
    ],
    [
      "an http link into the ask field",
      { hasFiles: false, text: "http://example.org", target: "ask" },
      { action: "default" },
    ],
    [
      "a short text on the page",
      { hasFiles: false, text: "  Hallo  ", target: "page" },
      { action: "append", text: "Hallo" },
    ],
    [
      "blank text on the page",
      { hasFiles: false, text: "   ", target: "page" },
      { action: "default" },
    ],
    [
      "a link with a blank inside",
      { hasFiles: false, text: "https://a.org b", target: "page" },
      { action: "append" },
    ],
  ] as const)("%s", (_name, input, expected) => {
    expect(pasteDecision(input)).toMatchObject(expected);
  });

  it("names a pasted text by its first five words, cut to 60 characters", () => {
    const long = `${"Donaudampfschifffahrtsgesellschaftskapitän ".repeat(3)}${"x".repeat(161)}`;
    const decision = pasteDecision({ hasFiles: false, text: long, target: "page" });
    expect(decision).toMatchObject({ action: "text" });
    expect(decision.action === "text" && decision.name.length).toBe(60);
  });
});

describe("small page rules", () => {
  it("appends to the ask field with one blank", () => {
    expect(appendToAsk("", "a")).toBe("a");
    expect(appendToAsk("Frage", "a")).toBe("Frage a");
  });

  it("names a dropped text and counts drag depth without going negative", () => {
    expect(droppedTextName("   ")).toBe("Gezogener Text");
    expect(droppedTextName(` ${"a".repeat(60)}`)).toBe("a".repeat(50));
    expect(dragDepth(dragDepth(0, "enter"), "leave")).toBe(0);
    expect(dragDepth(0, "leave")).toBe(0);
    expect(dragDepth(3, "drop")).toBe(0);
  });
});
