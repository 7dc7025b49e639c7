import { describe, expect, it } from "vitest";
import { documentWith } from "../testing/arbitraries";
import { inLanguage } from "../testing/language";
import { createDocument, documentTitle } from "./create";
import { documentLocale, textLocale } from "./locale";
import type { DocumentBlock } from "./schema";
import { DocumentValidationError } from "./validate";

describe("document titles", () => {
  it.each<[string, "de" | "en", string, string]>([
    ["blank, German interface", "de", "   ", "Neues Dokument"],
    ["blank, English interface", "en", "", "New document"],
    ["surrounded by spaces", "en", "  Cell biology  ", "Cell biology"],
    ["exactly 240 characters", "en", "t".repeat(240), "t".repeat(240)],
    ["300 characters", "en", "t".repeat(300), `${"t".repeat(239)}…`],
    ["cut before a space", "en", `${"t".repeat(238)} ${"u".repeat(60)}`, `${"t".repeat(238)}…`],
    [
      "cut inside a surrogate pair",
      "en",
      `${"t".repeat(238)}😀${"u".repeat(60)}`,
      `${"t".repeat(238)}…`,
    ],
  ])("%s", (_, language, title, expected) => {
    expect(inLanguage(language, () => documentTitle(title))).toBe(expected);
  });
});

describe("createDocument", () => {
  it("builds a valid document from Markdown, created and updated at the same moment", () => {
    const before = Date.now();
    const document = createDocument("  Notes ", "# Cells\n\nThe *nucleus* holds DNA.");
    expect(document.title).toBe("Notes");
    expect(document.blocks).toEqual([
      { type: "heading", level: 1, text: "Cells" },
      { type: "paragraph", text: "The *nucleus* holds DNA." },
    ]);
    expect(document.sourceRefs).toEqual([]);
    expect(document.createdAt).toBe(document.updatedAt);
    expect(Date.parse(document.createdAt)).toBeGreaterThanOrEqual(before - 1);
    expect(document.id).toMatch(
      /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/,
    );
    expect(createDocument("x").id).not.toBe(document.id);
  });

  it("starts empty without Markdown and refuses Markdown beyond one million characters", () => {
    expect(createDocument("x").blocks).toEqual([]);
    expect(() => inLanguage("de", () => createDocument("x", "a".repeat(1_000_001)))).toThrow(
      new DocumentValidationError("Das Dokument ist für den lokalen Editor zu groß."),
    );
  });
});

const GERMAN_PROSE =
  "Die Zelle ist die kleinste Einheit des Lebens. Sie wird von einer Membran umgeben, " +
  "und im Kern liegt die Erbinformation, die bei der Teilung weitergegeben wird.";
const ENGLISH_PROSE =
  "The cell is the smallest unit of life. It is surrounded by a membrane, and the nucleus " +
  "holds the genetic information that is passed on when the cell divides.";

describe("textLocale", () => {
  it.each<[string, string, "de" | "en" | undefined]>([
    ["two English words give too few hits", "the cat", undefined],
    ["German prose", GERMAN_PROSE, "de"],
    ["English prose", ENGLISH_PROSE, "en"],
    ["upper case still counts", GERMAN_PROSE.toUpperCase(), "de"],
    ["an even mixture decides nothing", "der die das und the and of to", undefined],
    ["only the first 4,000 words count", `${"wort ".repeat(4_000)}${GERMAN_PROSE}`, undefined],
    ["no letters at all", "12 + 7 = 19", undefined],
  ])("%s", (_, text, expected) => {
    expect(textLocale(text)).toBe(expected);
  });
});

describe("documentLocale", () => {
  it("reads the title and block texts but not code", () => {
    const blocks: DocumentBlock[] = [
      { type: "code", text: GERMAN_PROSE.repeat(5), language: "" },
      { type: "list", ordered: false, items: [ENGLISH_PROSE] },
    ];
    expect(inLanguage("de", () => documentLocale(documentWith(blocks)))).toBe("en");
  });

  it("falls back to the interface language", () => {
    const blocks: DocumentBlock[] = [{ type: "table", headers: ["x"], rows: [["42"]] }];
    expect(inLanguage("de", () => documentLocale(documentWith(blocks)))).toBe("de");
    expect(inLanguage("en", () => documentLocale(documentWith(blocks)))).toBe("en");
  });
});
