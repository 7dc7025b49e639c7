import { afterEach, describe, expect, it, vi } from "vitest";
import type { DocumentBlock } from "../model/schema";
import { documentWith } from "../testing/arbitraries";
import { validationFailure } from "../testing/errors";
import { inLanguage } from "../testing/language";
import { editorJsonToDocument } from "./fromEditor";
import { documentToEditorJson } from "./toEditor";
import type { EditorNode } from "./types";

const paragraph = (text: string): EditorNode =>
  text === "" ? { type: "paragraph" } : { type: "paragraph", content: [{ type: "text", text }] };
const item = (...content: EditorNode[]): EditorNode => ({ type: "listItem", content });
const doc = (...content: unknown[]) => ({ type: "doc", content });

function toEditor(...blocks: DocumentBlock[]): EditorNode[] {
  return documentToEditorJson(documentWith(blocks)).content ?? [];
}

function fromEditor(...content: unknown[]): DocumentBlock[] {
  return editorJsonToDocument(documentWith([]), doc(...content)).blocks;
}

describe("documentToEditorJson", () => {
  it("maps each block kind to its editor node", () => {
    expect(
      toEditor(
        { type: "heading", level: 2, text: "Cells" },
        { type: "code", text: "", language: "js" },
        { type: "quote", text: "a\nb" },
        { type: "rule" },
        { type: "pageBreak" },
        { type: "table", headers: ["h"], rows: [["*c*"]] },
      ),
    ).toEqual([
      { type: "heading", attrs: { level: 2 }, content: [{ type: "text", text: "Cells" }] },
      { type: "codeBlock", attrs: { language: "js" } },
      {
        type: "blockquote",
        content: [
          {
            type: "paragraph",
            content: [
              { type: "text", text: "a" },
              { type: "hardBreak" },
              { type: "text", text: "b" },
            ],
          },
        ],
      },
      { type: "horizontalRule" },
      { type: "horizontalRule", attrs: { pageBreak: true } },
      {
        type: "table",
        content: [
          {
            type: "tableRow",
            content: [
              { type: "tableHeader", attrs: { colspan: 1, rowspan: 1 }, content: [paragraph("h")] },
            ],
          },
          {
            type: "tableRow",
            content: [
              {
                type: "tableCell",
                attrs: { colspan: 1, rowspan: 1 },
                content: [
                  {
                    type: "paragraph",
                    content: [{ type: "text", text: "c", marks: [{ type: "italic" }] }],
                  },
                ],
              },
            ],
          },
        ],
      },
    ]);
  });

  it("nests lists by level, with the start on the outermost ordered list only", () => {
    const [list] = toEditor({
      type: "list",
      ordered: true,
      items: ["a", "b", "c", "d"],
      levels: [0, 1, 2, 0],
      markers: ["number", "number", "todo", "done"],
      start: 3,
    });
    expect(list).toEqual({
      type: "orderedList",
      attrs: { start: 3 },
      content: [
        item(paragraph("a"), {
          type: "orderedList",
          content: [
            item(paragraph("b"), { type: "bulletList", content: [item(paragraph("☐ c"))] }),
          ],
        }),
        item(paragraph("☑ d")),
      ],
    });
  });

  it("creates an empty item for an entry deeper than its list, and mixes kinds into the first", () => {
    const [list] = toEditor({
      type: "list",
      ordered: false,
      items: ["deep", "top", "numbered"],
      levels: [1, 0, 0],
      markers: ["bullet", "bullet", "number"],
    });
    expect(list).toEqual({
      type: "bulletList",
      content: [
        item(paragraph(""), { type: "bulletList", content: [item(paragraph("deep"))] }),
        item(paragraph("top")),
        item(paragraph("numbered")),
      ],
    });
  });

  it("refuses an invalid document", () => {
    expect(() => toEditor({ type: "list", ordered: false, items: ["a"], levels: [0, 1] })).toThrow(
      "List items and their levels do not match.",
    );
  });
});

describe("editorJsonToDocument", () => {
  it("reads blocks back, lists depth first with to-do prefixes and continued paragraphs", () => {
    expect(
      fromEditor(
        { type: "heading", content: [{ type: "text", text: "No level" }] },
        {
          type: "codeBlock",
          content: [
            { type: "text", text: "a" },
            { type: "hardBreak" },
            { type: "text", text: "b" },
          ],
        },
        { type: "blockquote", content: [paragraph("one"), paragraph("two")] },
        {
          type: "bulletList",
          content: [
            item(paragraph("☐ task"), paragraph("more"), {
              type: "orderedList",
              attrs: { start: 5 },
              content: [item(paragraph("☑ sub"))],
            }),
            item({ type: "bulletList", content: [item(paragraph("only child"))] }),
          ],
        },
        { type: "table", content: [] },
        { type: "horizontalRule", attrs: { pageBreak: false } },
      ),
    ).toEqual([
      { type: "heading", level: 2, text: "No level" },
      { type: "code", text: "a\nb", language: "" },
      { type: "quote", text: "one\ntwo" },
      {
        type: "list",
        ordered: false,
        items: ["task\nmore", "sub", "", "only child"],
        levels: [0, 1, 0, 1],
        markers: ["todo", "done", "bullet", "bullet"],
      },
      { type: "table", headers: [""], rows: [] },
      { type: "rule" },
    ]);
  });

  it("writes marks as inline Markdown and keeps only links to web addresses", () => {
    const [block] = fromEditor({
      type: "paragraph",
      content: [
        { type: "text", text: "a*b ", marks: [{ type: "bold" }] },
        { type: "text", text: "x`y", marks: [{ type: "code" }, { type: "italic" }] },
        { type: "text", text: " see [S1] " },
        { type: "text", text: "anchor", marks: [{ type: "link", attrs: { href: "#part" } }] },
        { type: "text", text: " mail", marks: [{ type: "link", attrs: { href: "mailto:a@b.c" } }] },
        {
          type: "text",
          text: " web",
          marks: [{ type: "link", attrs: { href: "https://x.org/a)b" } }],
        },
      ],
    });
    expect(block).toEqual({
      type: "paragraph",
      text: "**a\\*b ***`x\\`y`* see [S1] anchor mail[ web](https://x.org/a%29b)",
    });
  });

  it("keeps the text of the editor when only the escaping of bare characters differs", () => {
    const document = documentWith([{ type: "paragraph", text: "2 * 3 and [x] and \\[S1\\]" }]);
    const back = editorJsonToDocument(document, documentToEditorJson(document));
    expect(back.blocks).toEqual([{ type: "paragraph", text: "2 \\* 3 and \\[x\\] and [S1]" }]);
  });

  it.each<[string, unknown, string, string]>([
    [
      "a root that is no document",
      { type: "paragraph" },
      "Der Editor enthält kein gültiges Dokument.",
      "The editor does not contain a valid document.",
    ],
    [
      "an image",
      doc({ type: "image" }),
      "Dieses Editor-Element wird nicht unterstützt.",
      "This editor element is not supported.",
    ],
    [
      "an inline node other than text",
      doc({ type: "paragraph", content: [{ type: "mention" }] }),
      "Dieses Editor-Element wird nicht unterstützt.",
      "This editor element is not supported.",
    ],
    [
      "a list inside a quote",
      doc({ type: "blockquote", content: [{ type: "bulletList" }] }),
      "Dieses Zitat-Element wird nicht unterstützt.",
      "This quote element is not supported.",
    ],
    [
      "an image in a code block",
      doc({ type: "codeBlock", content: [{ type: "image" }] }),
      "Dieses Codeblock-Element wird nicht unterstützt.",
      "This code block element is not supported.",
    ],
    [
      "a paragraph directly in a list",
      doc({ type: "bulletList", content: [paragraph("x")] }),
      "Diese Listenstruktur wird nicht unterstützt.",
      "This list structure is not supported.",
    ],
    [
      "a code block in a list item",
      doc({ type: "bulletList", content: [item({ type: "codeBlock" })] }),
      "Diese Listenstruktur wird nicht unterstützt.",
      "This list structure is not supported.",
    ],
    [
      "a list start of 2,000,000",
      doc({ type: "orderedList", attrs: { start: 2_000_000 }, content: [] }),
      "Diese Listenstruktur wird nicht unterstützt.",
      "This list structure is not supported.",
    ],
    [
      "a list start of 1.5",
      doc({ type: "orderedList", attrs: { start: 1.5 }, content: [] }),
      "Diese Listenstruktur wird nicht unterstützt.",
      "This list structure is not supported.",
    ],
    [
      "a paragraph directly in a table",
      doc({ type: "table", content: [paragraph("x")] }),
      "Diese Tabellenstruktur wird nicht unterstützt.",
      "This table structure is not supported.",
    ],
    [
      "a paragraph directly in a row",
      doc({ type: "table", content: [{ type: "tableRow", content: [paragraph("x")] }] }),
      "Diese Tabellenstruktur wird nicht unterstützt.",
      "This table structure is not supported.",
    ],
    [
      "a list in a table cell",
      doc({
        type: "table",
        content: [
          { type: "tableRow", content: [{ type: "tableCell", content: [{ type: "bulletList" }] }] },
        ],
      }),
      "Verschachtelte Listen und komplexe Tabelleninhalte werden nicht unterstützt.",
      "Nested lists and complex table content are not supported.",
    ],
    [
      "a merged cell",
      doc({
        type: "table",
        content: [
          {
            type: "tableRow",
            content: [{ type: "tableHeader", attrs: { colspan: 2, rowspan: 1 } }],
          },
        ],
      }),
      "Verbundene Tabellenzellen werden nicht unterstützt.",
      "Merged table cells are not supported.",
    ],
    [
      "rows of different widths after editing",
      doc({
        type: "table",
        content: [
          { type: "tableRow", content: [{ type: "tableHeader" }, { type: "tableHeader" }] },
          { type: "tableRow", content: [{ type: "tableCell" }] },
        ],
      }),
      "Tabellenzeilen müssen gleich viele Spalten enthalten.",
      "Table rows must all have the same number of columns.",
    ],
  ])("refuses %s", (_, tree, german, english) => {
    const document = documentWith([]);
    expect(
      inLanguage("de", () => validationFailure(() => editorJsonToDocument(document, tree))).message,
    ).toBe(german);
    expect(
      inLanguage("en", () => validationFailure(() => editorJsonToDocument(document, tree))).message,
    ).toBe(english);
  });

  it("reports the offending top-level node", () => {
    const failure = validationFailure(() => fromEditor(paragraph("ok"), { type: "image" }));
    expect(failure.blockIndex).toBe(1);
  });
});

describe("editorJsonToDocument time stamps", () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it("takes the current time when the clock is past the previous change", () => {
    vi.useFakeTimers({ now: new Date("2024-05-02T09:00:00.000Z") });
    const back = editorJsonToDocument(documentWith([]), doc());
    expect(back.updatedAt).toBe("2024-05-02T09:00:00.000Z");
  });

  it("moves one millisecond past the previous change when the clock is not past it", () => {
    vi.useFakeTimers({ now: new Date("2024-05-01T09:00:00.000Z") });
    const document = { ...documentWith([]), updatedAt: "2024-05-01T10:00:00.5Z" };
    const first = editorJsonToDocument(document, doc());
    expect(first.updatedAt).toBe("2024-05-01T10:00:00.501Z");
    expect(editorJsonToDocument(first, doc()).updatedAt).toBe("2024-05-01T10:00:00.502Z");
    expect(first.createdAt).toBe(document.createdAt);
  });
});
