import { describe, expect, it } from "vitest";
import type { DocumentBlock, SourceReference } from "./schema";
import {
  blockWithShownCitations,
  citationNumbers,
  citedSources,
  referenceMarker,
  unknownCitations,
  withShownCitations,
} from "./sections";

// A reference as the agent makes it: labelled by the marker of the passage it cites.
const reference = (marker: number, page?: number): SourceReference => ({
  contextId: `0b0b7c39-5a9a-4d57-8d3c-4a1f6c6f1c${String(marker).padStart(2, "0")}`,
  hash: "h",
  label: `S${marker} · quelle-${marker}.txt${page === undefined ? "" : ` · S. ${page}`}`,
  quote: "Zitat",
  ...(page === undefined ? {} : { page }),
});
// A reference that does not name its marker, as cloud answers bring them.
const unnamed = (index: number): SourceReference => ({
  ...reference(index),
  label: `Lexikon ${index}`,
});
const p = (text: string): DocumentBlock => ({ type: "paragraph", text });

describe("citationNumbers", () => {
  it.each<[string, string, SourceReference[], [number, number][], string[]]>([
    // case, cited text, the sources list, shown numbers, markers shown as written and named
    [
      "[S3] [S1] with two references: 1, 2",
      "Erst [S3], dann [S1].",
      [reference(3), reference(1)],
      [
        [3, 1],
        [1, 2],
      ],
      [],
    ],
    [
      "[S3] [S1] with three references, one no longer cited: still 1, 2",
      "Erst [S3], dann [S1].",
      [reference(3), reference(1), reference(2)],
      [
        [3, 1],
        [1, 2],
      ],
      [],
    ],
    [
      "a repeated marker keeps its first place",
      "[S4] a [S4] b [S1] [S2]",
      [reference(4), reference(1), reference(2)],
      [
        [4, 1],
        [1, 2],
        [2, 3],
      ],
      [],
    ],
    [
      "a citation the source check dropped: its marker never takes another's number",
      "[S2] Watt [S1] Mond [S3]",
      [reference(1), reference(3)],
      [
        [1, 1],
        [3, 2],
      ],
      ["[S2]"],
    ],
    [
      "more markers than references, the extra one first",
      "[S3] [S1] [S2]",
      [reference(1), reference(2)],
      [
        [1, 1],
        [2, 2],
      ],
      ["[S3]"],
    ],
    [
      "a label with a page, as stored by earlier versions",
      "Seite [S5].",
      [reference(5, 7)],
      [[5, 1]],
      [],
    ],
    [
      "[S0] and [S9] name no entry",
      "[S0] [S1] [S9] [S1]",
      [reference(1)],
      [[1, 1]],
      ["[S0]", "[S9]"],
    ],
    ["no markers", "Kein Beleg.", [reference(1)], [], []],
    // Without references the polishing removes every marker, so none is named.
    ["no references", "Nur [S9].", [], [], []],
    [
      "references without markers, as many as cited sources: in order of first use",
      "Erst [S3], dann [S1].",
      [unnamed(1), unnamed(2)],
      [
        [3, 1],
        [1, 2],
      ],
      [],
    ],
    [
      "references without markers, fewer than cited sources: none can be told apart",
      "Erst [S3], dann [S1].",
      [unnamed(1)],
      [],
      ["[S3]", "[S1]"],
    ],
  ])("%s", (_case, text, sourceRefs, shown, unknown) => {
    const document = { blocks: [p(text)], sourceRefs };
    expect([...citationNumbers(document)]).toEqual(shown);
    expect(unknownCitations(document)).toEqual(unknown);
  });

  it("reads markers in reading order from every text block, not from code", () => {
    const blocks: DocumentBlock[] = [
      { type: "code", language: "", text: "[S7]" },
      { type: "heading", level: 2, text: "Ergebnis [S4]" },
      { type: "list", ordered: false, items: ["a [S2]", "b `[S7]`"] },
      { type: "table", headers: ["Wert [S6]"], rows: [["83.200 [S1]"]] },
      { type: "quote", text: "Zitat [S2] [S5] \\[S7\\]" },
    ];
    expect(citedSources(blocks)).toEqual([4, 2, 6, 1, 5]);
    const sourceRefs = [4, 2, 6, 1, 5].map((marker) => reference(marker));
    expect([...citationNumbers({ blocks, sourceRefs })]).toEqual([
      [4, 1],
      [2, 2],
      [6, 3],
      [1, 4],
      [5, 5],
    ]);
  });

  it.each([
    ["S3 · skript.pdf", 3],
    ["S12 · notiz.txt · S. 4", 12],
    ["Lexikon: Photosynthese", undefined],
    ["S3: skript.pdf", undefined],
  ])("the marker of the reference labelled %j is %j", (label, marker) => {
    expect(referenceMarker({ label })).toBe(marker);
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
    // A number written with a leading zero is the same source.
    ["[S03]", "[S1]"],
    // Code and escaped brackets are text the student wrote, not citations.
    ["`x[S3]` und \\[S3\\] und [S3]", "`x[S3]` und \\[S3\\] und [S1]"],
    ["`a\\`[S1]` [S1]", "`a\\`[S1]` [S2]"],
  ])("%j → %j", (text, shown) => {
    expect(withShownCitations(text, numbers)).toBe(shown);
  });

  it("writes a marker without an entry as plain text when asked to", () => {
    expect(withShownCitations("[S9] und [S3] `[S9]`", numbers, true)).toBe(
      "\\[S9\\] und [S1] `[S9]`",
    );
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
