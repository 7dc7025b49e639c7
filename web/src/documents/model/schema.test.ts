import { describe, expect, it } from "vitest";
import { documentWith } from "../testing/arbitraries";
import { validationFailure } from "../testing/errors";
import { inLanguage } from "../testing/language";
import type { DocumentBlock } from "./schema";
import { DocumentValidationError, validateDocument } from "./validate";
import { WorkbookSchema } from "./workbook";

function failure(value: unknown) {
  return validationFailure(() => validateDocument(value));
}

const paragraph: DocumentBlock = { type: "paragraph", text: "Intro" };

describe("document-wide rules", { timeout: 30_000 }, () => {
  it.each<[string, DocumentBlock, string, string]>([
    [
      "table rows of another width",
      { type: "table", headers: ["a", "b"], rows: [["1", "2"], ["3"]] },
      "Tabellenzeilen müssen gleich viele Spalten enthalten.",
      "Table rows must all have the same number of columns.",
    ],
    [
      "an alignment of another width",
      { type: "table", headers: ["a", "b"], rows: [], align: ["left"] },
      "Die Tabellenausrichtung passt nicht zur Spaltenzahl.",
      "The table alignment does not match the number of columns.",
    ],
    [
      "list levels of another length",
      { type: "list", ordered: false, items: ["a", "b"], levels: [0] },
      "Listeneinträge und ihre Ebenen passen nicht zusammen.",
      "List items and their levels do not match.",
    ],
    [
      "list markers of another length",
      { type: "list", ordered: false, items: ["a"], markers: ["todo", "done"] },
      "Listeneinträge und ihre Ebenen passen nicht zusammen.",
      "List items and their levels do not match.",
    ],
  ])("%s are refused at the block, in the interface language", (_, block, german, english) => {
    const document = documentWith([paragraph, block]);
    const inGerman = inLanguage("de", () => failure(document));
    expect(inGerman.message).toBe(german);
    expect(inGerman.blockIndex).toBe(1);
    expect(inLanguage("en", () => failure(document)).message).toBe(english);
  });

  it("refuses blocks whose JSON passes one million characters at the block that passes it", () => {
    const blocks: DocumentBlock[] = Array.from({ length: 6 }, () => ({
      type: "paragraph",
      text: "x".repeat(199_000),
    }));
    const error = inLanguage("de", () => failure(documentWith(blocks)));
    expect(error.message).toBe("Das Dokument überschreitet eine Million Zeichen.");
    expect(error.blockIndex).toBe(5);
    expect(inLanguage("en", () => failure(documentWith(blocks))).message).toBe(
      "The document exceeds one million characters.",
    );
    expect(() => validateDocument(documentWith(blocks.slice(0, 5)))).not.toThrow();
  });

  it.each<[string, Record<string, unknown>]>([
    ["an empty title", { title: "" }],
    ["a title of 241 characters", { title: "t".repeat(241) }],
    ["an id that is no UUID", { id: "doc-1" }],
    ["a time with an offset", { updatedAt: "2024-05-01T10:00:00+02:00" }],
    ["a heading of level 7", { blocks: [{ type: "heading", level: 7, text: "x" }] }],
    ["an unknown block type", { blocks: [{ type: "image", src: "x" }] }],
    [
      "a list start above one million",
      { blocks: [{ type: "list", ordered: true, items: ["a"], start: 1_000_001 }] },
    ],
    [
      "a source reference to an ftp address",
      {
        sourceRefs: [
          {
            contextId: "0b7f9c52-3c1e-4d7a-9f1e-2a6b8c0d4e5f",
            hash: "h",
            label: "l",
            quote: "q",
            url: "ftp://example.org/a",
          },
        ],
      },
    ],
  ])("refuses %s", (_, change) => {
    expect(() => validateDocument({ ...documentWith([paragraph]), ...change })).toThrow(
      DocumentValidationError,
    );
  });

  it("accepts any number of fraction digits and fills in an empty code language", () => {
    const document = validateDocument({
      ...documentWith([{ type: "code", text: "x" } as DocumentBlock]),
      createdAt: "2024-05-01T10:00:00Z",
      updatedAt: "2024-05-01T10:00:00.123456789Z",
    });
    expect(document.blocks[0]).toEqual({ type: "code", text: "x", language: "" });
  });
});

describe("WorkbookSchema", () => {
  const workbook = {
    id: "0b7f9c52-3c1e-4d7a-9f1e-2a6b8c0d4e5f",
    name: "Grades",
    sheets: [
      {
        name: "Sheet 1",
        rows: [
          [
            { type: "text", value: "Name" },
            { type: "number", value: 2.5 },
            { type: "empty", value: null },
            { type: "formula", formula: "=B1*2", value: "5", cached: { type: "number", value: 5 } },
          ],
        ],
        notes: [{ kind: "callout", text: "Check", tone: "tip" }],
      },
    ],
    warnings: [],
    delimiter: ";",
    design: "tavro",
    charts: [{ sheet: "Sheet 1", spec: { type: "bar", labels: ["a"], extra: true } }],
  };

  it("reads a workbook and keeps further keys of a chart as written", () => {
    const parsed = WorkbookSchema.parse(workbook);
    expect(parsed.charts?.[0]?.spec).toEqual({ type: "bar", labels: ["a"], extra: true });
  });

  it.each<[string, unknown]>([
    ["a pipe as delimiter", { ...workbook, delimiter: "|" }],
    ["no sheet", { ...workbook, sheets: [] }],
    [
      "a sheet name of 32 characters",
      { ...workbook, sheets: [{ name: "n".repeat(32), rows: [[]] }] },
    ],
    [
      "a chart of an unknown type",
      { ...workbook, charts: [{ sheet: "a", spec: { type: "pie" } }] },
    ],
    [
      "a formula cached as a formula",
      {
        ...workbook,
        sheets: [
          {
            name: "a",
            rows: [
              [
                {
                  type: "formula",
                  formula: "=1",
                  value: "1",
                  cached: { type: "formula", formula: "=1", value: "1" },
                },
              ],
            ],
          },
        ],
      },
    ],
  ])("refuses %s", (_, value) => {
    expect(WorkbookSchema.safeParse(value).success).toBe(false);
  });
});
