import { describe, expect, it } from "vitest";
import { blockToMarkdown } from "../markdown/write";
import { documentWith } from "../testing/arbitraries";
import { fitBlocks, splitLongText } from "./fit";
import { listNumbers } from "./lists";
import type { DocumentBlock, ListBlock, TableBlock } from "./schema";
import { validateDocument } from "./validate";

const LIMIT = 200_000;

function lengths(pieces: string[]): number[] {
  return pieces.map((piece) => piece.length);
}

describe("splitLongText", { timeout: 30_000 }, () => {
  it.each<[string, string, number[]]>([
    ["without breaks or spaces: hard cuts", "x".repeat(450_000), [200_000, 200_000, 50_000]],
    [
      "at the last line break before the limit",
      `${"a".repeat(150_000)}\n${"b".repeat(100_000)}`,
      [150_000, 100_000],
    ],
    [
      "at the last space when the line break lies in the first half",
      `${"a".repeat(50_000)}\n${"b".repeat(70_000)} ${"c".repeat(100_000)}`,
      [120_001, 100_000],
    ],
    [
      "hard when both lie in the first half",
      `${"a".repeat(10_000)} ${"b".repeat(250_000)}`,
      [200_000, 60_001],
    ],
    [
      "one back before an escaping backslash",
      `${"x".repeat(LIMIT - 1)}\\*${"y".repeat(10)}`,
      [LIMIT - 1, 12],
    ],
    [
      "not back after an escaped backslash",
      `${"x".repeat(LIMIT - 2)}\\\\*${"y".repeat(10)}`,
      [LIMIT, 11],
    ],
    [
      "one back rather than through a surrogate pair",
      `${"x".repeat(LIMIT - 1)}😀${"y".repeat(10)}`,
      [LIMIT - 1, 12],
    ],
  ])("%s", (_, text, expected) => {
    const pieces = splitLongText(text);
    expect(lengths(pieces)).toEqual(expected);
    // Nothing is lost but the line break or space cut at.
    expect(pieces.join("").replace(/[\n ]/g, "")).toBe(text.replace(/[\n ]/g, ""));
  });

  it("keeps short and empty texts whole", () => {
    expect(splitLongText("")).toEqual([""]);
    expect(splitLongText("a\nb")).toEqual(["a\nb"]);
  });
});

function orderedList(count: number, start?: number): ListBlock {
  const block: ListBlock = {
    type: "list",
    ordered: true,
    items: Array.from({ length: count }, (_, index) => `item ${index + 1}`),
  };
  if (start !== undefined) block.start = start;
  return block;
}

function valid(blocks: DocumentBlock[]): DocumentBlock[] {
  return validateDocument(documentWith(blocks)).blocks;
}

// Fitting works on lists, tables and documents of many thousand entries.
describe("fitBlocks", { timeout: 60_000 }, () => {
  it("cuts a list of 12,000 items into lists of 5,000 that continue the numbering", () => {
    const pieces = fitBlocks([orderedList(12_000)]) as ListBlock[];
    expect(pieces.map((piece) => piece.items.length)).toEqual([5_000, 5_000, 2_000]);
    expect(pieces.map((piece) => piece.start)).toEqual([undefined, 5_001, 10_001]);
    expect(listNumbers(pieces[2]!)[0]).toBe(10_001);
    expect(pieces[1]!.items[0]).toBe("item 5001");
    valid(pieces);
  });

  it("holds continued starts at the highest allowed start so every piece stays valid", () => {
    const pieces = fitBlocks([orderedList(12_000, 999_000)]) as ListBlock[];
    expect(pieces.map((piece) => piece.start)).toEqual([999_000, 1_000_000, 1_000_000]);
    valid(pieces);
  });

  it("takes a continued start from the first numbered top-level item of the piece", () => {
    const block: ListBlock = {
      ...orderedList(5_003),
      levels: [...Array<number>(5_000).fill(0), 1, 0, 0],
    };
    const pieces = fitBlocks([block]) as ListBlock[];
    expect(pieces[1]).toMatchObject({
      items: ["item 5001", "item 5002", "item 5003"],
      start: 5_001,
    });
  });

  it.each<[string, number | undefined, number | undefined]>([
    ["above the limit", 2_000_000, 1_000_000],
    ["below zero", -5, 0],
    ["within the range", 42, 42],
  ])("clamps a list start %s", (_, start, expected) => {
    expect((fitBlocks([orderedList(2, start)])[0] as ListBlock).start).toBe(expected);
  });

  it("splits an over-long list item into items with the same level and marker", () => {
    const block: ListBlock = {
      type: "list",
      ordered: false,
      items: ["first", "y".repeat(250_000)],
      levels: [0, 1],
      markers: ["bullet", "done"],
    };
    expect(fitBlocks([block])).toEqual([
      {
        type: "list",
        ordered: false,
        items: ["first", "y".repeat(200_000), "y".repeat(50_000)],
        levels: [0, 1, 1],
        markers: ["bullet", "done", "done"],
      },
    ]);
  });

  it("keeps 49 columns of a 60-column table and joins the rest into the 50th", () => {
    const cells = (prefix: string) => Array.from({ length: 60 }, (_, i) => `${prefix}${i + 1}`);
    const table: TableBlock = {
      type: "table",
      headers: cells("h"),
      rows: [cells("r")],
      align: Array(60).fill("right"),
    };
    const [fitted] = fitBlocks([table]) as TableBlock[];
    expect(fitted!.headers).toHaveLength(50);
    expect(fitted!.headers[48]).toBe("h49");
    expect(fitted!.headers[49]).toBe(cells("h").slice(49).join(" | "));
    expect(fitted!.rows[0]![49]).toBe(
      "r50 | r51 | r52 | r53 | r54 | r55 | r56 | r57 | r58 | r59 | r60",
    );
    expect(fitted!.align).toHaveLength(50);
    valid([fitted!]);
  });

  it("cuts a table of 12,000 rows into tables with the same headers and alignment", () => {
    const table: TableBlock = {
      type: "table",
      headers: ["a", "b"],
      rows: Array.from({ length: 12_000 }, (_, i) => [`${i}`, "x"]),
      align: ["left", "right"],
    };
    const pieces = fitBlocks([table]) as TableBlock[];
    expect(pieces.map((piece) => piece.rows.length)).toEqual([5_000, 5_000, 2_000]);
    expect(
      pieces.every(
        (piece) => piece.headers.join() === "a,b" && piece.align?.join() === "left,right",
      ),
    ).toBe(true);
    expect(pieces[2]!.rows[0]).toEqual(["10000", "x"]);
  });

  it("writes a table with an over-long cell as Markdown paragraphs", () => {
    const table: TableBlock = {
      type: "table",
      headers: ["a", "b"],
      rows: [["z".repeat(250_000), "x"]],
    };
    const fitted = fitBlocks([table]);
    expect(fitted.every((block) => block.type === "paragraph")).toBe(true);
    const text = fitted.map((block) => (block.type === "paragraph" ? block.text : "")).join("");
    expect(text).toBe(blockToMarkdown(table));
  });

  it.each<[string, DocumentBlock, DocumentBlock[]]>([
    [
      "a heading keeps its first piece and continues in paragraphs",
      { type: "heading", level: 2, text: "h".repeat(250_000) },
      [
        { type: "heading", level: 2, text: "h".repeat(200_000) },
        { type: "paragraph", text: "h".repeat(50_000) },
      ],
    ],
    [
      "a paragraph of 450,000 characters becomes three",
      { type: "paragraph", text: "p".repeat(450_000) },
      [
        { type: "paragraph", text: "p".repeat(200_000) },
        { type: "paragraph", text: "p".repeat(200_000) },
        { type: "paragraph", text: "p".repeat(50_000) },
      ],
    ],
    [
      "a quote becomes several quotes",
      { type: "quote", text: "q".repeat(200_001) },
      [
        { type: "quote", text: "q".repeat(200_000) },
        { type: "quote", text: "q" },
      ],
    ],
    [
      "a code block keeps its language, cut to 40 characters",
      { type: "code", text: "c".repeat(200_001), language: "l".repeat(50) },
      [
        { type: "code", text: "c".repeat(200_000), language: "l".repeat(40) },
        { type: "code", text: "c", language: "l".repeat(40) },
      ],
    ],
  ])("%s", (_, block, expected) => {
    expect(fitBlocks([block])).toEqual(expected);
  });

  it("turns the blocks beyond 10,000 into paragraphs of their Markdown", () => {
    const blocks: DocumentBlock[] = Array.from({ length: 10_005 }, (_, i) => ({
      type: "heading",
      level: 3,
      text: `Part ${i + 1}`,
    }));
    const fitted = fitBlocks(blocks);
    expect(fitted).toHaveLength(10_000);
    expect(fitted[9_998]).toEqual(blocks[9_998]);
    expect(fitted[9_999]).toEqual({
      type: "paragraph",
      text: blocks.slice(9_999).map(blockToMarkdown).join("\n\n"),
    });
    valid(fitted);
  });

  it("keeps fewer blocks when the tail needs several paragraphs", () => {
    const blocks: DocumentBlock[] = [
      ...Array.from({ length: 9_990 }, (): DocumentBlock => ({ type: "rule" })),
      ...Array.from({ length: 20 }, (): DocumentBlock => ({
        type: "paragraph",
        text: "w ".repeat(60_000),
      })),
    ];
    const fitted = fitBlocks(blocks);
    expect(fitted.length).toBeLessThanOrEqual(10_000);
    const kept = fitted.findIndex((block) => block.type !== "rule");
    expect(kept).toBeLessThan(9_990);
    const tail = fitted.slice(kept).map((block) => (block.type === "paragraph" ? block.text : ""));
    expect(tail.join("").replace(/\s/g, "").length).toBe(
      blocks.slice(kept).map(blockToMarkdown).join("").replace(/\s/g, "").length,
    );
  });
});
