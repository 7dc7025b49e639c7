import { describe, expect, it } from "vitest";
import type { DocumentBlock, SourceReference } from "../model/schema";
import { DocumentValidationError } from "../model/validate";
import { documentWith } from "../testing/arbitraries";
import { inLanguage } from "../testing/language";
import { parseMarkdown } from "./parse";
import {
  sourceExcerpt,
  sourceReferenceParts,
  sourceReferenceText,
  sourcesHeading,
} from "./sources";
import { blockToMarkdown, documentToMarkdown } from "./write";

describe("blockToMarkdown", () => {
  it.each<[string, DocumentBlock, string]>([
    ["a heading", { type: "heading", level: 3, text: "Cells" }, "### Cells"],
    ["a rule", { type: "rule" }, "---"],
    ["a page break", { type: "pageBreak" }, "<!-- pagebreak -->"],
    [
      "a list with levels, to-dos and a start",
      {
        type: "list",
        ordered: true,
        items: ["a", "b", "c", "d"],
        levels: [0, 1, 1, 0],
        markers: ["number", "todo", "done", "number"],
        start: 9,
      },
      "9. a\n    - [ ] b\n    - [x] c\n10. d",
    ],
    [
      "a code block holding a run of four backticks",
      { type: "code", text: "a ```` b", language: "md" },
      "`````md\na ```` b\n`````",
    ],
    ["a quote with an empty line", { type: "quote", text: "a\n\nb" }, "> a\n>\n> b"],
    [
      "a table with alignment, pipes, backslashes and line breaks",
      {
        type: "table",
        headers: ["x", "y", "z"],
        rows: [["a|b", "c\\d", "e\nf"]],
        align: ["left", "center", "right"],
      },
      "| x | y | z |\n| :--- | :---: | ---: |\n| a\\|b | c\\d | e<br>f |",
    ],
    [
      "a table without alignment",
      { type: "table", headers: ["x", ""], rows: [] },
      "| x |  |\n| --- | --- |",
    ],
  ])("%s", (_, block, expected) => {
    expect(blockToMarkdown(block)).toBe(expected);
  });

  it("writes tables whose cells read back unchanged", () => {
    const table: DocumentBlock = {
      type: "table",
      headers: ["A \\* b", "c"],
      rows: [["d | e", "f\ng"]],
      align: ["left", "right"],
    };
    expect(parseMarkdown(blockToMarkdown(table))).toEqual([table]);
  });

  it("writes cells typed with asterisks, brackets and backslashes as other readers show them", () => {
    // What the editor stores for 2*3, [1], a\b and 0,03* typed into a table, and a pipe after
    // a backslash: each backslash is written once, only the pipes are escaped.
    const table: DocumentBlock = {
      type: "table",
      headers: ["Ausdruck", "Quelle"],
      rows: [
        ["2\\*3", "\\[1\\]"],
        ["a\\\\b", "0,03\\*"],
        ["x\\\\|y", "**fett**"],
      ],
    };
    const markdown = blockToMarkdown(table);
    expect(markdown.split("\n").slice(2)).toEqual([
      "| 2\\*3 | \\[1\\] |",
      "| a\\\\b | 0,03\\* |",
      "| x\\\\\\|y | **fett** |",
    ]);
    expect(parseMarkdown(markdown)).toEqual([table]);
  });

  it.each<DocumentBlock>([
    { type: "table", headers: ["Begriff"], rows: [["Mitose"], ["Meiose"]] },
    { type: "table", headers: ["Wert"], rows: [["1,5"]], align: ["right"] },
  ])("writes a one-column table that reads back unchanged: %j", (table) => {
    expect(parseMarkdown(blockToMarkdown(table))).toEqual([table]);
  });
});

const REFERENCE: SourceReference = {
  contextId: "0b7f9c52-3c1e-4d7a-9f1e-2a6b8c0d4e5f",
  hash: "h",
  label: "S2 · Biology.pdf · S. 14",
  quote: "The nucleus holds the genetic information of the cell. It is protected by a membrane.",
  page: 14,
  url: "https://example.org/bio",
  retrievedAt: "2024-03-05T14:07:00Z",
};

describe("documentToMarkdown", () => {
  const blocks: DocumentBlock[] = [
    {
      type: "paragraph",
      text: "Die Zelle ist die Einheit des Lebens, und sie wird von der Membran umgeben.",
    },
    { type: "paragraph", text: "" },
  ];

  it("joins the escaped title, the blocks and the sources, in the document's language", () => {
    const document = {
      ...documentWith(blocks),
      title: "Zellen *Kapitel* 1",
      sourceRefs: [REFERENCE],
    };
    expect(inLanguage("en", () => documentToMarkdown(document, { includeTitle: true }))).toBe(
      [
        "# Zellen \\*Kapitel\\* 1",
        blocks[0]!.type === "paragraph" ? blocks[0]!.text : "",
        "## Quellen",
        "\\[S1\\] Biology.pdf, Seite 14 - https://example.org/bio, abgerufen am 05.03.2024, 14:07 UTC\n" +
          "„The nucleus holds the genetic information of the cell.“",
      ].join("\n\n"),
    );
  });

  it("leaves out the title unless asked and the sources when told to", () => {
    const document = { ...documentWith(blocks), sourceRefs: [REFERENCE] };
    expect(documentToMarkdown(document, { includeSources: false })).toBe(
      blocks[0]!.type === "paragraph" ? blocks[0]!.text : "",
    );
  });

  it("writes each marker with the number of its entry in the sources list", () => {
    const named = (label: string): SourceReference => ({ ...REFERENCE, label, url: undefined });
    const cited = (text: string, labels: string[]) =>
      inLanguage("en", () =>
        documentToMarkdown({
          ...documentWith([
            { type: "paragraph", text },
            { type: "code", language: "", text: "[S2]" },
          ]),
          sourceRefs: labels.map(named),
        }),
      ).split("\n\n");
    // The result keeps the sources it cites in order of first citation.
    expect(cited("Umsatz 83.200 [S3].", ["S3 · Umsatz.csv"])).toEqual([
      "Umsatz 83.200 [S1].",
      "```\n[S2]\n```",
      "## Sources",
      expect.stringMatching(/^\\\[S1\\\] Umsatz\.csv, page 14,/),
    ]);
    expect(cited("Erst [S2], dann [S1].", ["S2 · Zwei.pdf", "S1 · Eins.pdf"])).toEqual([
      "Erst [S1], dann [S2].",
      "```\n[S2]\n```",
      "## Sources",
      expect.stringMatching(/^\\\[S1\\\] Zwei\.pdf/),
      expect.stringMatching(/^\\\[S2\\\] Eins\.pdf/),
    ]);
  });

  it("refuses an invalid document", () => {
    const document = documentWith([{ type: "table", headers: ["a"], rows: [["1", "2"]] }]);
    expect(() => documentToMarkdown(document)).toThrow(DocumentValidationError);
  });
});

describe("source texts", () => {
  it.each<[string, string, string | undefined]>([
    [
      "the first sentence of 20 to 140 characters",
      "Cells divide by mitosis. Then they grow again.",
      "Cells divide by mitosis.",
    ],
    [
      "skips sentence ends too early",
      "Dr. Smith found the cell. It was late.",
      "Dr. Smith found the cell.",
    ],
    ["the whole text without a sentence end", "cells divide by mitosis", "cells divide by mitosis"],
    [
      "a long text without sentence end, cut at a word",
      `${"abcdef ".repeat(22)}end`,
      `${"abcdef ".repeat(18).trimEnd()} …`,
    ],
    ["a heading", "## Results of the study", undefined],
    ["fewer than three words", "Mitosis only", undefined],
    ["two noisy words", "The value $x$ is {y} here", undefined],
    ["numeric references", "As shown [12] and [13] before", undefined],
    ["more than 160 characters", "a ".repeat(81), undefined],
    ["white space is collapsed", "Cells\n\n  divide   quickly.", "Cells divide quickly."],
  ])("sourceExcerpt: %s", (_, quote, expected) => {
    expect(sourceExcerpt(quote)).toBe(expected);
  });

  it("cleans the label and writes the details in each language", () => {
    expect(sourceReferenceParts(REFERENCE, "en")).toEqual({
      label: "Biology.pdf",
      details: ", page 14 - https://example.org/bio, retrieved Mar 5, 2024, 14:07 UTC",
      excerpt: "The nucleus holds the genetic information of the cell.",
    });
    expect(sourceReferenceParts({ ...REFERENCE, label: "S1 · Notes · p. 3" }, "de").label).toBe(
      "Notes",
    );
    expect(sourcesHeading("de")).toBe("Quellen");
    expect(sourcesHeading("en")).toBe("Sources");
  });

  it("prints a file name without the direction controls that would turn it around", () => {
    const reversed = { ...REFERENCE, label: "S1 · Bericht\u202Efdp.txt · S. 2" };
    expect(sourceReferenceParts(reversed, "de").label).toBe("Berichtfdp.txt");
    expect(sourceReferenceText(reversed, 0, "de")).toMatch(/^\[S1\] Berichtfdp\.txt, Seite 14/);
  });

  it("numbers a reference and quotes its excerpt in the language's marks", () => {
    const bare: SourceReference = {
      contextId: REFERENCE.contextId,
      hash: "h",
      label: "Notes",
      quote: "x y",
    };
    expect(sourceReferenceText(bare, 0, "en")).toBe("[S1] Notes");
    expect(sourceReferenceText(REFERENCE, 2, "en")).toBe(
      "[S3] Biology.pdf, page 14 - https://example.org/bio, retrieved Mar 5, 2024, 14:07 UTC\n" +
        "“The nucleus holds the genetic information of the cell.”",
    );
  });
});
