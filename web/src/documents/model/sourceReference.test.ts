import { describe, expect, it } from "vitest";
import { inLanguage } from "../testing/language";
import { validateSourceReference, type CitedSource } from "./sourceReference";
import { DocumentValidationError } from "./validate";

const PDF_ID = "6f1c1a8e-2b7d-4c3e-9a51-0d2e8f4b7c10";
const NOTES_ID = "9a3e5b71-4c2d-4e8f-8b6a-1f0c2d3e4a5b";
const WEB_ID = "c2d4e6f8-1a3b-4c5d-8e7f-9a0b1c2d3e4f";

const SOURCES: CitedSource[] = [
  {
    id: PDF_ID,
    hash: "a".repeat(64),
    name: "Biology.pdf",
    text: "[Seite 1]\nCells divide.\n\n[Seite 2]\nThe nucleus holds DNA.",
    pages: [
      { number: 1, text: "Cells divide." },
      { number: 2, text: "The nucleus   holds\nDNA." },
    ],
  },
  {
    id: NOTES_ID,
    hash: "b".repeat(64),
    name: "Notes",
    text: "Alpha part. Beta part. Gamma part.",
    textSegments: [
      { start: 0, end: 11 },
      { start: 23, end: 34 },
    ],
  },
  {
    id: WEB_ID,
    hash: "c".repeat(64),
    name: "Article",
    text: "Mitochondria make ATP.",
    source: "HTTPS://example.org/article",
  },
];

function cite(fields: Record<string, unknown>): Record<string, unknown> {
  return { contextId: PDF_ID, quote: "holds DNA", label: "S1 · Biology.pdf · S. 2", ...fields };
}

describe("validateSourceReference", () => {
  it("turns a proven passage into a source reference with the source's hash", () => {
    expect(validateSourceReference(cite({ page: 2, sourceHash: "a".repeat(64) }), SOURCES)).toEqual(
      {
        contextId: PDF_ID,
        hash: "a".repeat(64),
        label: "S1 · Biology.pdf · S. 2",
        quote: "holds DNA",
        page: 2,
      },
    );
  });

  it.each<[string, Record<string, unknown>]>([
    ["on the cited page, white space collapsed", cite({ page: 2, quote: "nucleus holds  DNA." })],
    ["in the whole text without a page", cite({ quote: "Cells divide." })],
    ["in the whole text when the page is unknown", cite({ page: 9, quote: "Cells divide." })],
    ["in a transmitted text segment", cite({ contextId: NOTES_ID, quote: "Gamma part" })],
    ["with the id written in capitals", cite({ contextId: PDF_ID.toUpperCase() })],
  ])("finds a quote %s", (_, citation) => {
    expect(() => validateSourceReference(citation, SOURCES)).not.toThrow();
  });

  it.each<[string, Record<string, unknown>, string, string]>([
    [
      "an unknown source",
      cite({ contextId: "11111111-2222-4333-8444-555555555555" }),
      "Die Quellenstelle verweist auf keinen vorhandenen Kontext.",
      "The cited passage does not refer to any available source.",
    ],
    [
      "another version of the source",
      cite({ sourceHash: "f".repeat(64) }),
      "Die Quellenstelle bezieht sich auf eine andere Dokumentversion.",
      "The cited passage refers to a different version of the document.",
    ],
    [
      "a quote on another page",
      cite({ page: 1 }),
      "Die angegebene Textstelle ist in dieser Quelle nicht belegt.",
      "The quoted passage cannot be found in this source.",
    ],
    [
      "a quote outside the transmitted segments",
      cite({ contextId: NOTES_ID, quote: "Beta part" }),
      "Die angegebene Textstelle ist in dieser Quelle nicht belegt.",
      "The quoted passage cannot be found in this source.",
    ],
    [
      "a quote of white space only",
      cite({ quote: "  \n " }),
      "Die angegebene Textstelle ist in dieser Quelle nicht belegt.",
      "The quoted passage cannot be found in this source.",
    ],
  ])("refuses %s", (_, citation, german, english) => {
    expect(() => inLanguage("de", () => validateSourceReference(citation, SOURCES))).toThrow(
      new DocumentValidationError(german),
    );
    expect(() => inLanguage("en", () => validateSourceReference(citation, SOURCES))).toThrow(
      new DocumentValidationError(english),
    );
  });

  it.each<[string, Record<string, unknown>]>([
    ["an unknown key", cite({ extra: 1 })],
    ["a plain http research address", cite({ sourceUrl: "http://example.org" })],
    ["page zero", cite({ page: 0 })],
    ["an empty quote", cite({ quote: "" })],
  ])("refuses a citation with %s", (_, citation) => {
    expect(() => validateSourceReference(citation, SOURCES)).toThrow(DocumentValidationError);
  });

  it("takes the address of a web source and its name when the citation has no label", () => {
    const reference = validateSourceReference(
      {
        contextId: WEB_ID,
        quote: "make ATP",
        label: " ",
        retrievedAt: "2024-05-01T08:30:00Z",
      },
      SOURCES,
    );
    expect(reference).toEqual({
      contextId: WEB_ID,
      hash: "c".repeat(64),
      label: "Article",
      quote: "make ATP",
      url: "HTTPS://example.org/article",
      retrievedAt: "2024-05-01T08:30:00Z",
    });
  });
});
