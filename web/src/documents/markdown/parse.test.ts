import { describe, expect, it } from "vitest";
import type { DocumentBlock } from "../model/schema";
import { DocumentValidationError } from "../model/validate";
import { validationFailure } from "../testing/errors";
import { inLanguage } from "../testing/language";
import { parseMarkdown } from "./parse";
import { blockToMarkdown } from "./write";

const lines = (...parts: string[]) => parts.join("\n");
const paragraph = (text: string): DocumentBlock => ({ type: "paragraph", text });

describe("parseMarkdown: answers wrapped in a Markdown fence", () => {
  it("reads a markdown-tagged fence holding a level-2 heading as if unwrapped", () => {
    const text = lines("Here you go:", "```markdown", "## Summary", "Cells divide.", "```");
    expect(parseMarkdown(text)).toEqual([
      paragraph("Here you go:"),
      { type: "heading", level: 2, text: "Summary" },
      paragraph("Cells divide."),
    ]);
  });

  it("keeps the fence as code when no heading of level 1 to 3 is inside", () => {
    const text = lines("```MD", "#### Small", "- item", "```");
    expect(parseMarkdown(text)).toEqual([
      { type: "code", text: "#### Small\n- item", language: "MD" },
    ]);
  });
});

describe("parseMarkdown: admonitions and alerts", () => {
  it.each<[string, "de" | "en", string, string]>([
    [
      "an indented admonition with a title",
      "en",
      lines('!!! warning "Watch out"', "    first line", "", "    second line", "after"),
      "**Watch out:**\nfirst line\nsecond line",
    ],
    [
      "a collapsible admonition of an unknown kind",
      "en",
      lines("???+ sidenote", "\tindented by a tab"),
      "**Note:**\nindented by a tab",
    ],
    [
      "a fenced admonition with a bracketed title",
      "en",
      lines(":::tip [Try this]", "Body", ":::"),
      "**Try this:**\nBody",
    ],
    [
      "a fenced admonition without a title, German kind",
      "de",
      lines("::: achtung", "Heiß!", ":::"),
      "**Achtung:**\nHeiß!",
    ],
    [
      "an alert marker in a German text",
      "en",
      lines("> [!TIP]", "> Die Zelle teilt sich und die Kerne werden mit der Membran getrennt."),
      "**Tipp:**\nDie Zelle teilt sich und die Kerne werden mit der Membran getrennt.",
    ],
    [
      "an alert marker followed by text on its line",
      "en",
      "> [!caution] Hot plate",
      "**Caution:** Hot plate",
    ],
  ])("%s becomes one quote", (_, language, text, quote) => {
    const blocks = inLanguage(language, () => parseMarkdown(text));
    expect(blocks[0]).toEqual({ type: "quote", text: quote });
  });

  it("leaves admonition syntax inside code alone", () => {
    const text = lines("```", "!!! note", "    body", "• bullet", "```");
    expect(parseMarkdown(text)).toEqual([
      { type: "code", text: "!!! note\n    body\n• bullet", language: "" },
    ]);
  });
});

describe("parseMarkdown: footnotes", () => {
  it("numbers footnotes by first reference and lists them under a notes heading", () => {
    const text = lines(
      "Cells[^b] divide[^a] often[^missing].",
      "",
      "[^b]: Defined first,",
      "  continued here.",
      "[^a]: Referenced second.",
      "[^c]:",
    );
    expect(inLanguage("en", () => parseMarkdown(text))).toEqual([
      paragraph("Cells¹ divide² often."),
      { type: "heading", level: 2, text: "Notes" },
      {
        type: "list",
        ordered: true,
        items: ["Defined first, continued here.", "Referenced second.", "–"],
      },
    ]);
  });

  it("writes the notes heading in the language of the text", () => {
    const text = lines(
      "Die Zelle ist die Einheit des Lebens und sie wird von der Membran umgeben[^1].",
      "[^1]: Siehe Kapitel 2.",
    );
    expect(inLanguage("en", () => parseMarkdown(text))[1]).toEqual({
      type: "heading",
      level: 2,
      text: "Anmerkungen",
    });
  });
});

describe("parseMarkdown: formulas", () => {
  it.each<[string, string, string]>([
    [
      "an inline formula with a power",
      "Energy: $E = mc^2$ in joules.",
      "Energy: E = mc² in joules.",
    ],
    ["prices stay as written", "It costs $5 and $6.", "It costs $5 and $6."],
    ["a fraction", "Half: $\\frac{a+b}{2}$", "Half: (a+b)/2"],
    ["a formula in \\( \\)", "Index \\(x_1 + y_2\\) here", "Index x₁ + y₂ here"],
    ["an escaped dollar sign", "Pay \\$x^2\\$ now", "Pay $x^2$ now"],
    ["formulas inside code stay", "Use `$x^2$` as is", "Use `$x^2$` as is"],
  ])("%s", (_, text, expected) => {
    expect(parseMarkdown(text)).toEqual([paragraph(expected)]);
  });

  it.each<[string, string, DocumentBlock[]]>([
    [
      "a display formula over several lines",
      lines("$$", "\\frac{1}{2} \\cdot x", "$$"),
      [paragraph("1/2 · x")],
    ],
    ["a one-line \\[ \\] formula", "\\[ a \\le b \\]", [paragraph("a ≤ b")]],
    ["an unclosed display formula is a paragraph", lines("$$", "x = 1"), [paragraph("$$\nx = 1")]],
    ["an empty display formula is a paragraph", "$$$$", [paragraph("$$$$")]],
    ["star signs in a formula are escaped", "$$a * b$$", [paragraph("a \\* b")]],
  ])("%s", (_, text, expected) => {
    expect(parseMarkdown(text)).toEqual(expected);
  });
});

describe("parseMarkdown: inline normalisation", () => {
  it.each<[string, string, string]>([
    ["an unknown named reference stays", "M&auml;rz &amp; April", "M&auml;rz & April"],
    ["a hex reference to an emoji", "Smile &#x1F600;", "Smile 😀"],
    ["a reference to a surrogate stays", "Odd &#xD800;", "Odd &#xD800;"],
    ["a named reference in capitals", "A &AMP; B &Delta;", "A & B Δ"],
    ["soft hyphens go", "Zell&shy;kern", "Zellkern"],
    ["HTML emphasis", "<b>bold</b> <em>it</em> <kbd>Ctrl</kbd>", "**bold** *it* `Ctrl`"],
    [
      "a web anchor",
      '<a href="https://example.org/?a=1&amp;b=2">site</a>',
      "[site](https://example.org/?a=1&b=2)",
    ],
    ["an anchor to a script", '<a href="javascript:alert(1)">site</a>', "site"],
    [
      "sub- and superscripts",
      "H<sub>2</sub>O and x<sup>-1</sup> and y<sup>ab</sup>",
      "H₂O and x⁻¹ and yab",
    ],
    ["removed and kept tags", "<span>a</span><custom>b</custom>", "a<custom>b</custom>"],
    ["quotation elements", "<q>so</q>", "„so“"],
    ["underscore emphasis", "__strong__ and _soft_ (_paren_)", "**strong** and *soft* (*paren*)"],
    [
      "underscores inside words stay",
      "snake_case_name and __init__file",
      "snake_case_name and __init__file",
    ],
    ["marked and struck text", "==key== and ~~old~~", "**key** and old"],
    ["a link to a local anchor keeps its text", "See [the table](#results).", "See the table."],
    [
      "addresses are not touched",
      "https://example.org/a__b__c and [x](https://e.org/_y_)",
      "https://example.org/a__b__c and [x](https://e.org/_y_)",
    ],
    ["lenticular citations", "Proven【S1】.", "Proven[S1]."],
    ["a bracketed list of citations", "Proven [S1, S2; S3].", "Proven [S1][S2][S3]."],
    ["parenthesised citations alone stay", "Proven (S1, S2).", "Proven (S1, S2)."],
    [
      "parenthesised citations beside bracketed ones",
      "Proven (S1, S2) and [S3].",
      "Proven [S1][S2] and [S3].",
    ],
    [
      "needless escapes go, the five stay",
      "\\# \\- \\_ \\* \\` \\[ \\] \\\\",
      "# - _ \\* \\` \\[ \\] \\\\",
    ],
    ["line break tags", "one<br>two<BR />three", "one\ntwo\nthree"],
  ])("%s", (_, text, expected) => {
    expect(parseMarkdown(text)).toEqual([paragraph(expected)]);
  });
});

describe("parseMarkdown: tables", () => {
  it("reads alignment, escaped pipes and line breaks, and fits rows to the header", () => {
    const text = lines(
      "| Name | Value | Note |",
      "|:-----|:-----:|-----|",
      "| a \\| b | 1<br>2 |",
      "| x | y | z | extra | more |",
    );
    expect(parseMarkdown(text)).toEqual([
      {
        type: "table",
        headers: ["Name", "Value", "Note"],
        rows: [
          ["a | b", "1\n2", ""],
          ["x", "y", "z | extra | more"],
        ],
        align: ["left", "center", "left"],
      },
    ]);
  });

  it("reads one column between outer pipes; without them a single cell is no delimiter row", () => {
    expect(parseMarkdown(lines("| a |", "| :---: |", "| 1 |"))).toEqual([
      { type: "table", headers: ["a"], rows: [["1"]], align: ["center"] },
    ]);
    expect(parseMarkdown(lines("| a |", "|---|"))).toEqual([
      { type: "table", headers: ["a"], rows: [] },
    ]);
    expect(parseMarkdown(lines("| a |", "| --- "))).toEqual([paragraph("| a |\n| ---")]);
    expect(parseMarkdown(lines("a |", "--- |"))).toEqual([paragraph("a |\n--- |")]);
    expect(parseMarkdown(lines("a | b", "--- | ---:", "1 | 2"))).toEqual([
      { type: "table", headers: ["a", "b"], rows: [["1", "2"]], align: ["left", "right"] },
    ]);
  });
});

describe("parseMarkdown: lists", () => {
  it.each<[string, string, DocumentBlock[]]>([
    [
      "a numbered and a bullet item at level 0 make two lists",
      lines("1. first", "- second"),
      [
        { type: "list", ordered: true, items: ["first"] },
        { type: "list", ordered: false, items: ["second"] },
      ],
    ],
    [
      "nesting by indentation, tabs counting four",
      lines("- a", "    - b", "\t\t- c", "  - d", "- e"),
      [{ type: "list", ordered: false, items: ["a", "b", "c", "d", "e"], levels: [0, 1, 2, 1, 0] }],
    ],
    [
      "to-do items and the start of an ordered list",
      lines("3. three", "    - [ ] open", "    - [X] closed", "4. four"),
      [
        {
          type: "list",
          ordered: true,
          items: ["three", "open", "closed", "four"],
          levels: [0, 1, 1, 0],
          markers: ["number", "todo", "done", "number"],
          start: 3,
        },
      ],
    ],
    [
      "continuation lines and blank lines inside the list",
      lines("- a", "still a", "", "- b", "", "  more b", "", "After."),
      [{ type: "list", ordered: false, items: ["a still a", "b\nmore b"] }, paragraph("After.")],
    ],
    [
      "bullet characters and paired dashes become items",
      lines("• one", "– two", "— three", "", "– alone"),
      [{ type: "list", ordered: false, items: ["one", "two", "three"] }, paragraph("– alone")],
    ],
    ["numbers above one million are no items", "1000001. Big", [paragraph("1000001. Big")]],
  ])("%s", (_, text, expected) => {
    expect(parseMarkdown(text)).toEqual(expected);
  });

  it("reads back the levels a list was written with", () => {
    const list: DocumentBlock = {
      type: "list",
      ordered: true,
      items: ["a", "b", "c"],
      levels: [0, 1, 0],
      markers: ["number", "bullet", "number"],
      start: 4,
    };
    expect(blockToMarkdown(list)).toBe("4. a\n    - b\n5. c");
    expect(parseMarkdown(blockToMarkdown(list))).toEqual([list]);
  });
});

describe("parseMarkdown: other blocks", () => {
  it.each<[string, string, DocumentBlock[]]>([
    [
      "page breaks in their four forms",
      lines("<!-- pagebreak -->", "<!--PAGE-BREAK-->", "\\newpage", "\f\f"),
      [{ type: "pageBreak" }, { type: "pageBreak" }, { type: "pageBreak" }, { type: "pageBreak" }],
    ],
    [
      "thematic breaks",
      lines("***", "", " - - -", "", "___"),
      [{ type: "rule" }, { type: "rule" }, { type: "rule" }],
    ],
    [
      "ATX headings with closing signs",
      lines("## Title ##", "###### Six", "####### Seven", "#hashtag"),
      [
        { type: "heading", level: 2, text: "Title" },
        { type: "heading", level: 6, text: "Six" },
        paragraph("####### Seven\n#hashtag"),
      ],
    ],
    [
      "setext headings: equals only",
      lines("Title", "=====", "", "Sub", "---"),
      [{ type: "heading", level: 1, text: "Title" }, paragraph("Sub"), { type: "rule" }],
    ],
    [
      "nested quote markers",
      lines("> > deep", ">", ">", "> again"),
      [{ type: "quote", text: "deep\nagain" }],
    ],
    [
      "a code fence of tildes that runs to the end",
      lines("~~~python extra", "x = 1", "```"),
      [{ type: "code", text: "x = 1\n```", language: "python" }],
    ],
    [
      "Windows line ends",
      "# A\r\n\r\nB\rC",
      [{ type: "heading", level: 1, text: "A" }, paragraph("B\nC")],
    ],
  ])("%s", (_, text, expected) => {
    expect(parseMarkdown(text)).toEqual(expected);
  });
});

describe("parseMarkdown: limits", { timeout: 30_000 }, () => {
  it("refuses text beyond one million characters", () => {
    const text = "a".repeat(1_000_001);
    expect(() => inLanguage("de", () => parseMarkdown(text))).toThrow(
      new DocumentValidationError("Das Dokument ist für den lokalen Editor zu groß."),
    );
    expect(() => inLanguage("en", () => parseMarkdown(text))).toThrow(
      new DocumentValidationError("The document is too large for the local editor."),
    );
  });

  it("refuses a result whose JSON still passes one million characters after fitting", () => {
    // Every backslash doubles in JSON; three paragraphs of 200,000 make 1.2 million characters.
    const error = validationFailure(() =>
      inLanguage("en", () => parseMarkdown("\\\\".repeat(300_000))),
    );
    expect(error.message).toBe("The document exceeds one million characters.");
    expect(error.blockIndex).toBe(2);
  });

  it("fits a long paragraph into the block limits", () => {
    const blocks = parseMarkdown("w".repeat(450_000));
    expect(blocks.map((block) => (block.type === "paragraph" ? block.text.length : 0))).toEqual([
      200_000, 200_000, 50_000,
    ]);
  });
});
