// @vitest-environment node
// The forms a model writes a marker in besides "[S1]": as a link's text ("[S1](https://…)", a
// web page it cites) and as a footnote ("[^S2]"). Each has one reading in every writer: the link
// is printed as a link and named in the warnings, the footnote form cites its source. The PDF is
// read back with pdftotext, the Word file with LibreOffice's text export.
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
import { citedSources, linkedCitations } from "../../model/sections";
import type { TavroDocument } from "../../model/schema";
import { testFontFiles } from "../../pdf/testing/fonts";
import { writePdf } from "../../pdf/writer/writePdf";
import { hasTool, officeConvert } from "../../testing/office";
import { writeDocx } from "../../word/writeDocx";
import { exportDocumentFile } from "./handle";

const tools = (hasTool("soffice") && hasTool("pdftotext")) || process.env.CI !== undefined;

// Each form in a sentence of the answer; what PDF and Word print of it (citations as raised
// numbers, read back as plain digits), and what the Markdown file holds.
const FORMS: [form: string, answer: string, printed: RegExp, markdown: string][] = [
  [
    "a marker as a link's text",
    "Die Seite [S3](https://example.org/wald) nennt den Wald [S1].",
    /Die Seite S3 nennt den Wald ?1\./,
    "Die Seite [S3](https://example.org/wald) nennt den Wald [S1].",
  ],
  [
    "the footnote form",
    "Der Boden speichert Wasser[^S2].",
    /Der Boden speichert Wasser ?2\./,
    "Der Boden speichert Wasser[S2].",
  ],
  [
    "the footnote form with a blank before it",
    "Das Moos waechst langsam [^S1].",
    /Das Moos waechst langsam ?1\./,
    "Das Moos waechst langsam [S1].",
  ],
];

function result(): TavroDocument {
  const made = createDocument("Formen", FORMS.map(([, answer]) => answer).join("\n\n"));
  const reference = (marker: number, index: number) => ({
    contextId: `0d7c2c3e-7a60-4a1d-9a3f-4b3c2b1a0f0${index}`,
    hash: `h${marker}`,
    label: `S${marker} · Quelle ${marker}`,
    quote: "Der Abschnitt aus dem Werk.",
  });
  return { ...made, sourceRefs: [reference(1, 1), reference(2, 2)] };
}

const LINK_WARNING =
  "Die Quellenangabe [S3] ist als Link geschrieben und steht als Link im Text, nicht als Verweis auf eine Quelle.";

const flat = (text: string) => text.replace(/\s+/g, " ");

let folder: string;
beforeAll(() => {
  folder = mkdtempSync(join(tmpdir(), "tavro-forms-"));
  setLanguage("de");
});
afterAll(() => {
  setLanguage("en");
  rmSync(folder, { recursive: true, force: true });
});

describe("marker forms", () => {
  it("are read once: a link stays a link, a footnote form cites", () => {
    const document = result();
    expect(citedSources(document.blocks)).toEqual([1, 2]);
    expect(linkedCitations(document)).toEqual(["[S3]"]);
    // No stray blank before the full stop where the footnote form stood.
    expect(document.blocks.map((block) => (block as { text: string }).text)).toEqual(
      FORMS.map(([, , , markdown]) => markdown),
    );
  });

  it("hold in the Markdown file, which names the link", async () => {
    const file = await exportDocumentFile({
      op: "document-export",
      locale: "de",
      document: result(),
      format: "md",
    });
    const markdown = new TextDecoder().decode(file.bytes);
    for (const [form, , , written] of FORMS) expect(markdown, form).toContain(written);
    expect(markdown).toBe(`${documentToMarkdown(result(), { includeTitle: true })}\n`);
    expect(file.warnings).toEqual([LINK_WARNING]);
  });

  it("come back from the editor as they went in", () => {
    const document = result();
    expect(editorJsonToDocument(document, documentToEditorJson(document)).blocks).toEqual(
      document.blocks,
    );
  });

  describe.skipIf(!tools)("in the files", { timeout: 200_000 }, () => {
    it("the PDF prints the link as a link and the footnote form as its number", async () => {
      const pdf = join(folder, "formen.pdf");
      const file = await writePdf(result(), await testFontFiles());
      writeFileSync(pdf, file.bytes);
      const text = flat(spawnSync("pdftotext", [pdf, "-"], { encoding: "utf8" }).stdout);
      for (const [form, , printed] of FORMS) expect(text, form).toMatch(printed);
      expect(text).not.toContain("(https://");
      expect(file.warnings).toEqual([LINK_WARNING]);
    });

    it("the Word file prints the link as a link and the footnote form as its number", async () => {
      const [regular, bold, medium] = await Promise.all([
        interTrueType("Regular"),
        interTrueType("Bold"),
        interTrueType("Medium"),
      ]);
      const docx = join(folder, "formen.docx");
      const file = await writeDocx(result(), { regular, bold, medium });
      writeFileSync(docx, file.bytes);
      officeConvert(folder, "txt:Text (encoded):UTF8", [docx]);
      const text = flat(readFileSync(join(folder, "formen.txt"), "utf8"));
      for (const [form, , printed] of FORMS) expect(text, form).toMatch(printed);
      expect(text).not.toContain("(https://");
      expect(file.warnings).toEqual([LINK_WARNING]);
    });
  });
});
