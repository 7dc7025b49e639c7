import { describe, expect, it } from "vitest";
import { CONTEXT_ITEM_RULES, ContextItemSchema, isUtcMoment } from "./contextItem";

const valid = {
  id: "6F1C2A9E-3B7D-4C1E-9A2B-5D6E7F8A9B0C",
  kind: "pdf",
  name: "skript.pdf",
  capturedAt: "2027-03-15T10:00Z",
  hash: "a".repeat(64),
  scope: "Ganzes Dokument",
  text: "Hallo Welt",
  operations: ["preview", "ask"],
};

describe("ContextItemSchema", () => {
  it("accepts a valid record and fills in selected", () => {
    expect(ContextItemSchema.parse(valid).selected).toBe(true);
    expect(
      ContextItemSchema.parse({ ...valid, id: "00000000-0000-0000-0000-000000000000" }).id,
    ).toBeTruthy();
    expect(
      ContextItemSchema.parse({ ...valid, id: "FFFFFFFF-ffff-FFFF-ffff-FFFFFFFFFFFF" }).id,
    ).toBeTruthy();
  });

  it("drops unknown members of a page but refuses them on the record", () => {
    const read = ContextItemSchema.parse({
      ...valid,
      pages: [{ number: 1, text: "x", ocr: true }],
    });
    expect(read.pages).toEqual([{ number: 1, text: "x" }]);
    expect(ContextItemSchema.safeParse({ ...valid, extra: 1 }).success).toBe(false);
  });

  it.each([
    ["a UUID of version 0", { id: "6f1c2a9e-3b7d-0c1e-9a2b-5d6e7f8a9b0c" }],
    ["a UUID with variant c", { id: "6f1c2a9e-3b7d-4c1e-ca2b-5d6e7f8a9b0c" }],
    ["an unknown kind", { kind: "video" }],
    ["an empty name", { name: "" }],
    ["a 241-character name", { name: "n".repeat(241) }],
    ["an offset instead of Z", { capturedAt: "2027-03-15T10:00:00+01:00" }],
    ["the 30th of February", { capturedAt: "2027-02-30T10:00:00Z" }],
    ["hour 24", { capturedAt: "2027-03-15T24:00:00Z" }],
    ["an empty scope", { scope: "" }],
    ["a text over 200,000 characters", { text: "x".repeat(200_001) }],
    ["an unknown operation", { operations: ["delete"] }],
    ["a page number 0", { pages: [{ number: 0, text: "" }] }],
    ["no segments in the list", { textSegments: [] }],
    ["a segment with an unknown member", { textSegments: [{ start: 0, end: 1, x: 1 }] }],
  ])("refuses %s", (_case, change) => {
    expect(ContextItemSchema.safeParse({ ...valid, ...change }).success).toBe(false);
  });

  it.each([
    [
      "pages together with segments",
      { pages: [{ number: 1, text: "x" }], textSegments: [{ start: 0, end: 2 }] },
      CONTEXT_ITEM_RULES.pagesWithSegments,
    ],
    [
      "a segment ending before it starts",
      { textSegments: [{ start: 3, end: 3 }] },
      CONTEXT_ITEM_RULES.segmentOrder,
    ],
    [
      "a segment beyond the text",
      { textSegments: [{ start: 0, end: 11 }] },
      CONTEXT_ITEM_RULES.segmentOrder,
    ],
    [
      "overlapping segments",
      {
        textSegments: [
          { start: 0, end: 5 },
          { start: 4, end: 8 },
        ],
      },
      CONTEXT_ITEM_RULES.segmentOrder,
    ],
  ])("names the rule broken by %s", (_case, change, message) => {
    const result = ContextItemSchema.safeParse({ ...valid, ...change });
    expect(result.success).toBe(false);
    expect(result.error?.issues.map((issue) => issue.message)).toContain(message);
  });

  it("accepts ordered segments and empty pages beside them", () => {
    const segments = [
      { start: 0, end: 5 },
      { start: 5, end: 10 },
    ];
    expect(
      ContextItemSchema.safeParse({ ...valid, textSegments: segments, pages: [] }).success,
    ).toBe(true);
  });

  it.each([
    ["2024-02-29T23:59:59.123456Z", true],
    ["2023-02-29T00:00Z", false],
    ["2000-02-29T00:00Z", true],
    ["1900-02-29T00:00Z", false],
    ["2027-03-15 10:00Z", false],
    ["2027-03-15T10:60Z", false],
  ])("%s is a UTC moment: %s", (text, expected) => {
    expect(isUtcMoment(text)).toBe(expected);
  });
});

describe("name length", () => {
  it("counts Unicode scalar values, as the browser bridge does", () => {
    const grinning = "\u{1F600}";
    expect(ContextItemSchema.safeParse({ ...valid, name: grinning.repeat(240) }).success).toBe(
      true,
    );
    expect(ContextItemSchema.safeParse({ ...valid, name: grinning.repeat(241) }).success).toBe(
      false,
    );
  });
});
