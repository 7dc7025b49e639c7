// @vitest-environment node
// What looks like a citation but is none: a variable in parentheses with a small "s", an
// escaped marker (a model's escape, or the editor's inside a link text) and a marker in a code
// span. Every writer prints them as written and only the true marker beside them as a number:
// the PDF (pdftotext), the Word file (LibreOffice's text export), the Markdown, the editor
// conversion, the polishing, the table export and the formula citations.
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { interTrueType } from "../../../../build/interFonts";
import { setLanguage } from "../../../i18n/language";
import { editorJsonToDocument } from "../../editor/fromEditor";
import { documentToEditorJson } from "../../editor/toEditor";
import { documentToMarkdown } from "../../markdown/write";
import { createDocument } from "../../model/create";
import type { TavroDocument } from "../../model/schema";
import { testFontFiles } from "../../pdf/testing/fonts";
import { writePdf } from "../../pdf/writer/writePdf";
import { polishDocument } from "../../polish/polish";
import { formulaLine } from "../../polish/recognise";
import { tableWorkbookFromDocument } from "../../tables/fromDocument";
import { hasTool, officeConvert } from "../../testing/office";
import { writeDocx } from "../../word/writeDocx";

const tools = (hasTool("soffice") && hasTool("pdftotext")) || process.env.CI !== undefined;

// Each sentence ends in one true marker, which every writer prints as the number 1.
const CASES: [name: string, markdown: string, shown: string, markdownShown: string][] = [
  [
    "a variable in parentheses",
    "Die Strecke (s1) ist fuenf Meter lang [S1].",
    "Die Strecke (s1) ist fuenf Meter lang",
    "Die Strecke (s1) ist fuenf Meter lang [S1].",
  ],
  [
    "an escaped marker",
    "Das Zeichen \\[S1\\] steht woertlich da [S1].",
    "Das Zeichen [S1] steht woertlich da",
    "Das Zeichen \\[S1\\] steht woertlich da [S1].",
  ],
  [
    "a marker in a code span",
    "Der Ausdruck `[S1]` steht woertlich da [S1].",
    "Der Ausdruck [S1] steht woertlich da",
    "Der Ausdruck `[S1]` steht woertlich da [S1].",
  ],
];

const TABLE = [
  "| Fall | Wert |",
  "| --- | --- |",
  "| Code | `x [S1]` |",
  "| Escape | y \\[S1\\] |",
  "| Variable | z (s1) |",
  "| Zahl | 5 [S1] |",
].join("\n");

function result(): TavroDocument {
  const made = createDocument(
    "Woertlich",
    [...CASES.map(([, markdown]) => markdown), TABLE].join("\n\n"),
  );
  return {
    ...made,
    sourceRefs: [
      {
        contextId: "0d7c2c3e-7a60-4a1d-9a3f-4b3c2b1a0f01",
        hash: "h1",
        label: "S1 · Quelle Alpha",
        quote: "Der Abschnitt aus dem Werk Alpha.",
      },
    ],
  };
}

const flat = (text: string) => text.replace(/\s+/g, " ");

let folder: string;
beforeAll(() => {
  folder = mkdtempSync(join(tmpdir(), "tavro-literal-"));
  setLanguage("de");
});
afterAll(() => {
  setLanguage("en");
  rmSync(folder, { recursive: true, force: true });
});

describe("marks that are no citations", () => {
  it("stay as written in the document, the Markdown, the editor and the polishing", () => {
    const document = result();
    const texts = document.blocks.flatMap((block) =>
      block.type === "paragraph" ? [block.text] : [],
    );
    expect(texts).toEqual(CASES.map(([, , , written]) => written));
    const markdown = documentToMarkdown(document, { includeTitle: true });
    for (const [, , , written] of CASES)
      expect(markdown).toContain(written.replace(" [S1].", " [S1]."));
    // The table cell keeps its code span and its escape; the true marker is the list's first.
    expect(markdown).toContain("| Code | `x [S1]` |");
    expect(markdown).toContain("| Escape | y \\[S1\\] |");
    // The editor gives back a variable and a code span as they were. (It shows an escaped
    // marker as the text "[S1]", as it shows a true one.)
    const edited = editorJsonToDocument(document, documentToEditorJson(document)).blocks;
    expect([edited[0], edited[2]]).toEqual([document.blocks[0], document.blocks[2]]);
    // Without any source the polishing removes the true markers only.
    const polished = polishDocument({ ...document, sourceRefs: [] });
    // (Its typography joins the last words with no-break spaces.)
    const spaced = (text: string) => text.replace(/[\u00a0\u202f]/g, " ");
    expect(
      polished.flatMap((block) => (block.type === "paragraph" ? [spaced(block.text)] : [])),
    ).toEqual([
      "Die Strecke (s1) ist fuenf Meter lang.",
      "Das Zeichen \\[S1\\] steht woertlich da.",
      "Der Ausdruck `[S1]` steht woertlich da.",
    ]);
  });

  it("stay as written in a spreadsheet cell, and a true marker is dropped", () => {
    const sheet = tableWorkbookFromDocument(result())!.sheets[0]!;
    const cells = sheet.rows.slice(1).map((row) => row[1]);
    expect(cells).toEqual([
      { type: "text", value: "x [S1]" },
      { type: "text", value: "y [S1]" },
      { type: "text", value: "z (s1)" },
      expect.objectContaining({ type: "number", value: 5 }),
    ]);
  });

  it("stay as written after a formula, where a true marker cites", () => {
    expect(formulaLine("`a = b + c` [S1] [S2]")).toEqual({
      formula: "a = b + c",
      cites: "[S1] [S2]",
    });
    expect(formulaLine("`a = b + c` \\[S1\\]")).toBeUndefined();
    expect(formulaLine("`a = b + c` (s1)")).toBeUndefined();
  });

  describe.skipIf(!tools)("in the files", { timeout: 200_000 }, () => {
    it("the PDF prints them as written and only the true marker as a number", async () => {
      const pdf = join(folder, "woertlich.pdf");
      const file = await writePdf(result(), await testFontFiles());
      writeFileSync(pdf, file.bytes);
      const text = flat(spawnSync("pdftotext", [pdf, "-"], { encoding: "utf8" }).stdout);
      for (const [name, , shown] of CASES)
        expect(text, name).toMatch(new RegExp(`${escape(shown)} ?1\\.`));
      expect(text).toContain("x [S1]");
      expect(text).toContain("y [S1]");
      expect(text).toContain("z (s1)");
      expect(file.warnings).toEqual([]);
    });

    it("the Word file prints them as written and only the true marker as a number", async () => {
      const [regular, bold, medium] = await Promise.all([
        interTrueType("Regular"),
        interTrueType("Bold"),
        interTrueType("Medium"),
      ]);
      const docx = join(folder, "woertlich.docx");
      const file = await writeDocx(result(), { regular, bold, medium });
      writeFileSync(docx, file.bytes);
      officeConvert(folder, "txt:Text (encoded):UTF8", [docx]);
      const text = flat(readFileSync(join(folder, "woertlich.txt"), "utf8"));
      for (const [name, , shown] of CASES)
        expect(text, name).toMatch(new RegExp(`${escape(shown)} ?1\\.`));
      expect(text).toContain("x [S1]");
      expect(text).toContain("y [S1]");
      expect(text).toContain("z (s1)");
      expect(file.warnings).toEqual([]);
    });
  });
});

function escape(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}
