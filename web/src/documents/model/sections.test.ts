import { describe, expect, it } from "vitest";
import type { DocumentBlock, SourceReference } from "./schema";
import {
  blockWithShownCitations,
  citationNumbers,
  unknownCitations,
  withShownCitations,
} from "./sections";

const reference = (index: number): SourceReference => ({
  contextId: `0b0b7c39-5a9a-4d57-8d3c-4a1f6c6f1c1${index}`,
  hash: "h",
  label: `Quelle ${index}`,
  quote: "Zitat",
});
const references = (count: number) => Array.from({ length: count }, (_, i) => reference(i));
const p = (text: string): DocumentBlock => ({ type: "paragraph", text });

describe("citationNumbers", () => {
  it("numbers [S3] [S1] with two references 1, 2 in order of first use", () => {
    const numbers = citationNumbers({
      blocks: [p("Erst [S3], dann [S1].")],
      sourceRefs: references(2),
    });
    expect([...numbers]).toEqual([
      [3, 1],
      [1, 2],
    ]);
    expect(
      unknownCitations({ blocks: [p("Erst [S3], dann [S1].")], sourceRefs: references(2) }),
    ).toEqual([]);
  });

  it.each<[string, string, number, [number, number][], string[]]>([
    // case, cited text, number of references, shown numbers, markers shown as written without entry
    ["only [S3] with one reference", "Umsatz [S3].", 1, [[3, 1]], []],
    [
      "[S2] then [S1] with two references",
      "Erst [S2], dann [S1].",
      2,
      [
        [2, 1],
        [1, 2],
      ],
      [],
    ],
    [
      "a repeated marker keeps its first place",
      "[S4] a [S2] b [S4]",
      2,
      [
        [4, 1],
        [2, 2],
      ],
      [],
    ],
    [
      "numbers as written that run 1, 2, 3",
      "[S1] [S2] [S3]",
      3,
      [
        [1, 1],
        [2, 2],
        [3, 3],
      ],
      [],
    ],
    [
      "more markers than references: as written, the one beyond the list unnumbered",
      "[S1] [S2] [S3]",
      2,
      [
        [1, 1],
        [2, 2],
      ],
      ["[S3]"],
    ],
    [
      "fewer markers than references: as written",
      "[S3] [S1]",
      3,
      [
        [3, 3],
        [1, 1],
      ],
      [],
    ],
    ["as written, beyond the list", "[S5] und [S1]", 4, [[1, 1]], ["[S5]"]],
    ["as written, [S0] names no entry", "[S0] [S1] [S9] [S1]", 2, [[1, 1]], ["[S0]", "[S9]"]],
    ["no markers", "Kein Beleg.", 2, [], []],
    // Without references the polishing removes every marker, so none is named.
    ["no references", "Nur [S9].", 0, [], []],
  ])("%s", (_case, text, count, shown, unknown) => {
    const document = { blocks: [p(text)], sourceRefs: references(count) };
    expect([...citationNumbers(document)]).toEqual(shown);
    expect(unknownCitations(document)).toEqual(unknown);
  });

  it("reads markers in reading order from every text block, not from code", () => {
    const blocks: DocumentBlock[] = [
      { type: "code", language: "", text: "[S7]" },
      { type: "heading", level: 2, text: "Ergebnis [S4]" },
      { type: "list", ordered: false, items: ["a [S2]", "b"] },
      { type: "table", headers: ["Wert [S6]"], rows: [["83.200 [S1]"]] },
      { type: "quote", text: "Zitat [S2] [S5]" },
    ];
    expect([...citationNumbers({ blocks, sourceRefs: references(5) })]).toEqual([
      [4, 1],
      [2, 2],
      [6, 3],
      [1, 4],
      [5, 5],
    ]);
  });
});

describe("withShownCitations", () => {
  const numbers = new Map([
    [3, 1],
    [1, 2],
  ]);

  it.each([
    ["Erst [S3], dann [S1][S3].", "Erst [S1], dann [S2][S1]."],
    // A marker without an entry, a range and a longer number stay as written.
    ["[S9] [S2–3] [S1234]", "[S9] [S2–3] [S1234]"],
    // Code and escaped brackets are text the student wrote, not citations.
    ["`x[S3]` und \\[S3\\] und [S3]", "`x[S3]` und \\[S3\\] und [S1]"],
    ["`a\\`[S1]` [S1]", "`a\\`[S1]` [S2]"],
  ])("%j → %j", (text, shown) => {
    expect(withShownCitations(text, numbers)).toBe(shown);
  });

  it("rewrites every text of a block and leaves code alone", () => {
    expect(
      blockWithShownCitations({ type: "table", headers: ["A [S1]"], rows: [["1 [S3]"]] }, numbers),
    ).toEqual({ type: "table", headers: ["A [S2]"], rows: [["1 [S1]"]] });
    expect(
      blockWithShownCitations({ type: "list", ordered: true, items: ["[S3]"], start: 4 }, numbers),
    ).toEqual({ type: "list", ordered: true, items: ["[S1]"], start: 4 });
    const code: DocumentBlock = { type: "code", language: "", text: "[S3]" };
    expect(blockWithShownCitations(code, numbers)).toBe(code);
  });
});
