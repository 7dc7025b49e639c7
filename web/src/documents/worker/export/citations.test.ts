// @vitest-environment node
// Each raised citation number read back next to its passage, and the entry of the sources list
// with that number, from the PDF (pdftotext) and from the Word file (LibreOffice's text export).
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { interTrueType } from "../../../../build/interFonts";
import { setLanguage } from "../../../i18n/language";
import type { SourceReference, TavroDocument } from "../../model/schema";
import { testFontFiles } from "../../pdf/testing/fonts";
import { writePdf } from "../../pdf/writer/writePdf";
import { hasTool, officeConvert } from "../../testing/office";
import { writeDocx } from "../../word/writeDocx";

// Only a machine without the programs skips; CI installs them, and there a missing one fails.
const tools = (hasTool("soffice") && hasTool("pdftotext")) || process.env.CI !== undefined;

const SOURCES = ["Alpha", "Beta", "Gamma"] as const;

const reference = (name: string, index: number): SourceReference => ({
  contextId: `0d7c2c3e-7a60-4a1d-9a3f-4b3c2b1a0f0${index}`,
  hash: `h${index}`,
  label: `Quelle ${name}`,
  quote: `Der Abschnitt aus dem Werk ${name} über die Gezeiten und die Sterne.`,
});

// Cited in the order 3, 1, 2, so that numbering by first use differs from the stored order.
function citingResult(): TavroDocument {
  return {
    id: "7f3f8a52-8a1e-4c43-9f6e-1c7a1d9d3a11",
    title: "Gezeiten und Sterne",
    createdAt: "2026-03-02T09:00:00.000Z",
    updatedAt: "2026-03-04T10:30:00.000Z",
    sourceRefs: SOURCES.map(reference),
    blocks: [
      { type: "paragraph", text: "Der Mond bewegt das Wasser der Meere, sagt Gammawort [S3]." },
      { type: "paragraph", text: "Die Sonne ist ein Stern wie viele andere, sagt Alphawort [S1]." },
      {
        type: "paragraph",
        text: "Das Licht braucht acht Minuten bis zur Erde, sagt Betawort [S2].",
      },
      { type: "paragraph", text: "Und noch einmal der Mond und das Wasser, Gammazwei [S3]." },
    ],
  };
}

/** For every source: the number raised after its passage, and the name its list entry shows. */
function attributions(text: string): { passage: string; entry: string }[] {
  const flat = text.replace(/\s+/g, " ");
  return SOURCES.map((name) => {
    const number = new RegExp(`${name}wort ?(\\d+)`).exec(flat)?.[1];
    const entry = new RegExp(`\\b0?${number} ?Quelle (\\w+)`).exec(flat)?.[1] ?? "none";
    return { passage: name, entry };
  });
}

let folder: string;
beforeAll(() => {
  folder = mkdtempSync(join(tmpdir(), "tavro-cite-"));
  setLanguage("de");
});
afterAll(() => {
  setLanguage("en");
  rmSync(folder, { recursive: true, force: true });
});

const faithful = SOURCES.map((name) => ({ passage: name, entry: name }));

describe.skipIf(!tools)("citation numbers in the exports", { timeout: 200_000 }, () => {
  it("point every PDF superscript at its own source entry", async () => {
    const pdf = join(folder, "zitate.pdf");
    writeFileSync(pdf, (await writePdf(citingResult(), await testFontFiles())).bytes);
    const text = spawnSync("pdftotext", [pdf, "-"], { encoding: "utf8" }).stdout;
    expect(attributions(text)).toEqual(faithful);
    // Numbered by first use: the first marker in the text is 1.
    expect(text.replace(/\s+/g, " ")).toMatch(/Gammawort ?1\b/);
  });

  it("point every Word superscript at its own source entry", async () => {
    const [regular, bold, medium] = await Promise.all([
      interTrueType("Regular"),
      interTrueType("Bold"),
      interTrueType("Medium"),
    ]);
    const docx = join(folder, "zitate.docx");
    writeFileSync(docx, (await writeDocx(citingResult(), { regular, bold, medium })).bytes);
    officeConvert(folder, "txt:Text (encoded):UTF8", [docx]);
    const text = readFileSync(join(folder, "zitate.txt"), "utf8");
    expect(attributions(text)).toEqual(faithful);
    expect(text.replace(/\s+/g, " ")).toMatch(/Gammawort ?1\b/);
  });
});
