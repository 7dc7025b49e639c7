// @vitest-environment node
// The rich sample written as a PDF and read back by programs no one here wrote: pdf.js,
// poppler's pdftotext and pdffonts, and qpdf. Set TAVRO_PDF_SAMPLE_OUT to a path to keep the
// file for looking at its pages (pdftoppm -png).
import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { setLanguage } from "../../../i18n/language";
import { testFontFiles } from "../testing/fonts";
import { readPdf, type ReadPdf } from "../testing/readPdf";
import { sampleResult } from "../testing/sampleResult";
import { writePdf, type PdfFile } from "./writePdf";

const hasTool = (tool: string) => spawnSync("sh", ["-c", `command -v ${tool}`]).status === 0;
const popplerAndQpdf = ["pdftotext", "pdffonts", "qpdf"].every(hasTool);

let file: PdfFile;
let read: ReadPdf;
let path: string;

beforeAll(async () => {
  setLanguage("de");
  file = await writePdf(sampleResult(), await testFontFiles());
  read = await readPdf(file.bytes);
  path =
    process.env.TAVRO_PDF_SAMPLE_OUT ??
    join(mkdtempSync(join(tmpdir(), "tavro-pdf-")), "sample.pdf");
  writeFileSync(path, file.bytes);
}, 30_000);
afterAll(() => setLanguage("en"));

describe("the rich sample read back with pdf.js", { timeout: 30_000 }, () => {
  it("holds the text, the facts and the page count", () => {
    const text = read.pages.map((page) => page.text).join("\n");
    expect(read.title).toBe(sampleResult().title);
    for (const expected of [
      "Grundlagen der Photosynthese",
      "Zellatmung",
      "Glykolyse",
      "30,5",
      "Quellen",
    ]) {
      expect(text).toContain(expected);
    }
    expect(text).not.toContain("Viel Erfolg");
    expect(text).not.toContain("[S1]");
    expect(read.pages[0]!.text).toContain(`${read.pages.length}`);
    expect(read.pages.at(-1)!.text).toContain(`${read.pages.length} / ${read.pages.length}`);
  });

  it("links with the address percent-encoded and bookmarks the sections", () => {
    const links = read.pages.flatMap((page) => page.links);
    expect(links).toContain("https://example.org/zellbiologie/vorlesung(2)/%C3%BCber");
    expect(read.outline.map((entry) => entry.title)).toEqual([
      "Grundlagen der Photosynthese",
      "Zellatmung",
      "Vergleich",
      "Quellen",
    ]);
    expect(read.outline[2]!.items.map((entry) => entry.title)).toEqual(["Formelzeichen"]);
  });

  it("warns about the character the fonts lack", () => {
    expect(file.warnings).toEqual([
      "Einige Zeichen kann die PDF-Schrift nicht darstellen (中). Die Word- und die Markdown-Datei behalten sie.",
    ]);
  });
});

describe.skipIf(!popplerAndQpdf)("the rich sample read back by poppler and qpdf", () => {
  it("embeds the three faces whole as CID TrueType fonts with Unicode maps", () => {
    const rows = execFileSync("pdffonts", [path], { encoding: "utf8" }).trim().split("\n").slice(2);
    expect(rows.map((row) => row.split(/\s+/)[0]!.replace(/-\d+$/, "")).sort()).toEqual([
      "Inter-Medium",
      "Inter-Regular",
      "Inter-SemiBold",
    ]);
    for (const row of rows) expect(row).toMatch(/CID TrueType\s+Identity-H\s+yes\s+no\s+yes/);
  });

  it("gives back the ordinary digits of tabular numbers", () => {
    const text = execFileSync("pdftotext", ["-layout", path, "-"], { encoding: "utf8" });
    expect(text).toMatch(/Atmungskette\s+Innere Membran\s+26,5/);
    expect(text).toContain("4. März 2026");
  });

  it("passes qpdf's structure check", () => {
    const result = spawnSync("qpdf", ["--check", path], { encoding: "utf8" });
    expect(result.status).toBe(0);
    expect(result.stdout).toContain("No syntax or stream encoding errors");
  });
});
