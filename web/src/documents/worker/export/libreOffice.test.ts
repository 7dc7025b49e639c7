// @vitest-environment node
// The rich Word and Excel exports opened by LibreOffice, which no one here wrote, and read back
// from its PDF and CSV with poppler.
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { interTrueType } from "../../../../build/interFonts";
import { setLanguage } from "../../../i18n/language";
import { sampleResult } from "../../pdf/testing/sampleResult";
import { tableWorkbookFromDocument } from "../../tables/fromDocument";
import type { Cell, Workbook } from "../../model/workbook";
import { xlsxExport } from "../../tables/xlsxExport";
import { hasTool, officeConvert } from "../../testing/office";
import { writeDocx } from "../../word/writeDocx";

const text = (value: string): Cell => ({ type: "text", value });
const number = (value: number): Cell => ({ type: "number", value });
const TRICKY_SHEET = "Tom's Liste & <Co>";

/** Charts on a sheet whose name and titles need quoting and escaping in every reference. */
function chartWorkbook(): Workbook {
  const spec = (type: string, title: string, labels: string[], values: number[]) => ({
    sheet: TRICKY_SHEET,
    spec: { type, title, labels, series: [{ name: "Stunden", values }] },
  });
  return {
    id: "5b0c4a3e-0e53-4a8b-9c39-2f7d0f1c1a12",
    name: "Noten.xlsx",
    warnings: [],
    design: "tavro",
    sheets: [
      {
        name: TRICKY_SHEET,
        rows: [
          [text("Fach"), text("Stunden")],
          [text("Mathe"), number(40)],
          [text("Bio"), number(25)],
        ],
        notes: [{ kind: "title", text: "Hinweise" }],
      },
    ],
    charts: [
      spec("bar", "Stunden je Fach", ["Mathe", "Bio"], [40, 25]),
      spec("hbar", "Aufwand <geschätzt>", ["Lesen", "Üben"], [90, 45]),
      spec("donut", "Anteile & Rest", ["A", "B"], [3, 1]),
    ],
  } as Workbook;
}

// Only a machine without LibreOffice skips; CI installs it, and there a missing program fails.
const office = hasTool("soffice") || process.env.CI !== undefined;

let folder: string;

const convert = (to: string, files: string[]) => officeConvert(folder, to, files);

const pdfText = (file: string) =>
  spawnSync("pdftotext", ["-layout", file, "-"], { encoding: "utf8" }).stdout;

function pageCount(file: string): number {
  const info = spawnSync("pdfinfo", [file], { encoding: "utf8" }).stdout;
  return Number(/^Pages:\s+(\d+)/m.exec(info)?.[1]);
}

beforeAll(() => {
  folder = mkdtempSync(join(tmpdir(), "tavro-office-"));
  setLanguage("de");
});
afterAll(() => {
  setLanguage("en");
  rmSync(folder, { recursive: true, force: true });
});

describe.skipIf(!office)("exports opened by LibreOffice", { timeout: 400_000 }, () => {
  it("keeps the Word text, footer, embedded Inter and charts, and the workbook's values and charts", async () => {
    const [regular, bold, medium] = await Promise.all([
      interTrueType("Regular"),
      interTrueType("Bold"),
      interTrueType("Medium"),
    ]);
    const document = sampleResult();
    const docx = join(folder, "ergebnis.docx");
    writeFileSync(docx, (await writeDocx(document, { regular, bold, medium })).bytes);
    const workbook = tableWorkbookFromDocument(document)!;
    const xlsx = join(folder, "tabellen.xlsx");
    writeFileSync(xlsx, (await xlsxExport(workbook)).bytes);
    const charts = join(folder, "noten.xlsx");
    writeFileSync(charts, (await xlsxExport(chartWorkbook())).bytes);

    const said =
      convert("pdf", [docx, xlsx, charts]) +
      convert("csv:Text - txt - csv (StarCalc):44,34,76", [xlsx]);
    expect(said).not.toMatch(/repair|corrupt|error/i);

    const wordPdf = join(folder, "ergebnis.pdf");
    const word = pdfText(wordPdf);
    const flat = word.replace(/\s+/g, " ");
    for (const expected of [
      "Photosynthese und Zellatmung",
      "Grundlagen der Photosynthese",
      "Glykolyse im Cytoplasma",
      "Biologie Oberstufe, Kapitel 4",
      // Chart titles, drawn by LibreOffice from the chart parts.
      "ATP-Ausbeute je Schritt",
      "Photosyntheserate nach Lichtstärke",
      "Energieverteilung",
    ]) {
      expect(flat).toContain(expected);
    }
    const pages = pageCount(wordPdf);
    expect(pages).toBeGreaterThan(1);
    // The footer of every page: "Tavro", the title, the page and the page count.
    const footers = word.split("\f").map((page) => page.trim().split("\n").at(-1)!.trim());
    expect(footers).toHaveLength(pages + 1);
    footers.slice(0, pages).forEach((footer, index) => {
      expect(footer).toMatch(new RegExp(`^Tavro +Photosynthese.* ${index + 1} ?/ ?${pages}$`));
    });
    const fonts = spawnSync("pdffonts", [wordPdf], { encoding: "utf8" }).stdout;
    expect(fonts).toMatch(/Inter\S*\s.*\byes\b/);

    const sheets = pdfText(join(folder, "tabellen.pdf")).replace(/\s+/g, " ");
    expect(sheets).toContain("ATP-Ausbeute je Schritt");
    expect(sheets).toContain("Atmungskette");
    const drawn = pdfText(join(folder, "noten.pdf")).replace(/\s+/g, " ");
    for (const title of ["Stunden je Fach", "Aufwand <geschätzt>", "Anteile & Rest", "Hinweise"])
      expect(drawn).toContain(title);
    const csv = readFileSync(join(folder, "tabellen.csv"), "utf8");
    expect(csv).toContain("Schritt,Ort,ATP,Anteil");
    expect(csv).toMatch(/Atmungskette,Innere Membran,26\.5/);
  });
});
