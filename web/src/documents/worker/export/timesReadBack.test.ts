// @vitest-environment node
// A time sheet (durations, times of day, dates with and without a time, Swiss prices) taken from
// a spreadsheet source to every file, read back by programs no one here wrote: LibreOffice in a
// German and an English locale (one start each, for the XLSX, the CSV and the Word file, with
// sums typed under the columns as a student would) and pdftotext (PDF).
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { strFromU8, strToU8, unzipSync, zipSync } from "fflate";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { interTrueType } from "../../../../build/interFonts";
import { workbookMarkdown } from "../../../assistant/ask/materials";
import { setLanguage } from "../../../i18n/language";
import { readXlsx } from "../../import/xlsx";
import { createDocument } from "../../model/create";
import type { Workbook } from "../../model/workbook";
import { testFontFiles } from "../../pdf/testing/fonts";
import { writePdf } from "../../pdf/writer/writePdf";
import { csvExport } from "../../tables/csvExport";
import { tableWorkbookFromDocument } from "../../tables/fromDocument";
import { xlsxExport } from "../../tables/xlsxExport";
import { inLanguage } from "../../testing/language";
import { hasTool, officeConvert } from "../../testing/office";
import { timesWorkbookBytes } from "../../testing/timesWorkbook";
import { writeDocx } from "../../word/writeDocx";

// Only a machine without LibreOffice or poppler skips; CI installs both.
const tools = (hasTool("soffice") && hasTool("pdftotext")) || process.env.CI !== undefined;

let folder: string;
let book: Workbook;

beforeAll(async () => {
  folder = mkdtempSync(join(tmpdir(), "tavro-times-"));
  setLanguage("de");
  book = await readXlsx(await timesWorkbookBytes(), "zeiten.xlsx");
});
afterAll(() => {
  setLanguage("en");
  rmSync(folder, { recursive: true, force: true });
});

// The sums a student types under the durations, the laps and the prices (row 7).
const SUMS = ["B", "C", "G"];

/** The XLSX with a sum under each summed column, in a row of its own below the table. */
function withSums(xlsx: Uint8Array): Uint8Array {
  const parts = unzipSync(xlsx);
  const name = "xl/worksheets/sheet1.xml";
  const xml = strFromU8(parts[name]!);
  // Typed under a column, a sum takes the column's format, as spreadsheet programs do.
  const style = (column: string) => new RegExp(`<c r="${column}4"( s="\\d+")`).exec(xml)?.[1] ?? "";
  const cells = SUMS.map(
    (column) => `<c r="${column}7"${style(column)}><f>SUM(${column}2:${column}4)</f></c>`,
  );
  parts[name] = strToU8(
    xml.replace("</sheetData>", `<row r="7">${cells.join("")}</row></sheetData>`),
  );
  return zipSync(parts);
}

/** The CSV with a sum under each summed column, as a line of formulas after the table. */
function csvWithSums(csv: Uint8Array, delimiter: string): Uint8Array {
  const line = ["A", "B", "C", "D", "E", "F", "G"]
    .map((column) => (SUMS.includes(column) ? `=SUM(${column}2:${column}4)` : ""))
    .join(delimiter);
  return strToU8(`${strFromU8(csv)}${line}\r\n`);
}

type Shown = { text: string; value?: number };

/** Each cell of the first table of a page LibreOffice wrote as HTML: its text and value. */
function htmlCells(html: string, language: "de" | "en"): Shown[][] {
  const table = /<table[\s\S]*?<\/table>/i.exec(html)?.[0] ?? "";
  return [...table.matchAll(/<tr[\s\S]*?<\/tr>/gi)].map(([row]) =>
    [...row.matchAll(/<td([^>]*)>([\s\S]*?)<\/td>/gi)].map(([, attributes, cell]) => {
      const value = /sdval="([^"]*)"/.exec(attributes!)?.[1];
      return {
        text: cell!
          .replace(/<[^>]*>/g, "")
          .replace(/&nbsp;/g, " ")
          .replace(/&amp;/g, "&")
          .replace(/\s+/g, " ")
          .trim(),
        ...(value !== undefined && {
          value: Number(language === "de" ? value.replace(",", ".") : value),
        }),
      };
    }),
  );
}

const day = (hours: number, minutes = 0, seconds = 0) =>
  (hours * 3600 + minutes * 60 + seconds) / 86_400;
// 2026-12-01 09:30 and 2026-12-01 as spreadsheet numbers.
const TERMIN = 46_357 + day(9, 30);
const TAG = 46_357;

/** The text and value of row 2 (B to G) and of the sums in the last row (B, C, G). */
function picked(rows: Shown[][]) {
  const last = rows.at(-1)!;
  return { first: rows[1]!.slice(1, 7), sums: [last[1]!, last[2]!, last[6]!] };
}

function expectValues(shown: Shown[], values: number[]) {
  shown.forEach((cell, index) => expect(cell.value).toBeCloseTo(values[index]!, 9));
}

describe.skipIf(!tools)("a time sheet through every file", { timeout: 400_000 }, () => {
  it("keeps durations, times, dates and Swiss prices as what they are in both locales", async () => {
    const [regular, bold, medium] = await Promise.all([
      interTrueType("Regular"),
      interTrueType("Bold"),
      interTrueType("Medium"),
    ]);
    const xlsx = withSums((await xlsxExport(book)).bytes);
    writeFileSync(join(folder, "zeiten.xlsx"), xlsx);
    for (const [language, delimiter] of [
      ["de", ";"],
      ["en", ","],
    ] as const) {
      const csv = inLanguage(language, () => csvExport(book)).bytes;
      writeFileSync(join(folder, `zeiten-${language}.csv`), csvWithSums(csv, delimiter));
      const document = inLanguage(language, () => createDocument("Zeiten", workbookMarkdown(book)));
      const word = await inLanguage(language, () => writeDocx(document, { regular, bold, medium }));
      writeFileSync(join(folder, `bericht-${language}.docx`), word.bytes);
    }

    const read = (language: "de" | "en") => {
      const locale = language === "de" ? "de_DE.UTF-8" : "en_US.UTF-8";
      const code = language === "de" ? 1031 : 1033;
      const separator = language === "de" ? 59 : 44;
      const out = join(folder, language);
      const said = officeConvert(
        folder,
        "html",
        ["zeiten.xlsx", `zeiten-${language}.csv`, `bericht-${language}.docx`].map((name) =>
          join(folder, name),
        ),
        { infilter: `CSV:${separator},34,76,1,,${code}`, locale, outdir: out },
      );
      expect(said).not.toMatch(/repair|corrupt|error/i);
      const page = (name: string) => readFileSync(join(out, `${name}.html`), "utf8");
      return {
        xlsx: picked(htmlCells(page("zeiten"), language)),
        csv: picked(htmlCells(page(`zeiten-${language}`), language)),
        word: page(`bericht-${language}`)
          .replace(/<[^>]*>/g, " ")
          .replace(/\s+/g, " "),
      };
    };
    const de = read("de");
    const en = read("en");

    // The XLSX: as the source showed them (its dates in their own format), and the sums are a
    // duration and an amount again.
    const values = [day(37, 30), day(0, 4, 5), day(9, 30), TERMIN, TAG, 12.5];
    const sums = [day(93), day(0, 15, 20), 1266.3];
    for (const [reading, price, total] of [
      [de, "SFr. 12,50", "SFr. 1.266,30"],
      [en, "SFr. 12.50", "SFr. 1,266.30"],
    ] as const) {
      expect(reading.xlsx.first.map((cell) => cell.text)).toEqual([
        "37:30",
        "04:05",
        "09:30",
        "01.12.2026 09:30",
        "01.12.2026",
        price,
      ]);
      expectValues(reading.xlsx.first, values);
      expect(reading.xlsx.sums.map((cell) => cell.text)).toEqual(["93:00", "15:20", total]);
      expectValues(reading.xlsx.sums, sums);
      // The CSV: every time and date a number of the spreadsheet, never text; the prices
      // numbers too (written as digits: neither locale reads "SFr.").
      expectValues(reading.csv.first, values);
      expectValues(reading.csv.sums, sums);
    }
    expect(de.csv.first.map((cell) => cell.text).slice(0, 5)).toEqual([
      "37:30:00",
      "00:04:05",
      "09:30:00",
      "2026-12-01 09:30:00",
      "2026-12-01",
    ]);

    // The Word file of the converted source: as the sheet shows them, dates in their format.
    expect(de.word).toContain(
      "Labor 37:30 04:05 09:30 01.12.2026 09:30 01.12.2026 SFr. 12,50 Bericht 1:30",
    );
    expect(de.word).toContain("Summe 93:00");
    expect(en.word).toContain(
      "Labor 37:30 04:05 09:30 01.12.2026 09:30 01.12.2026 SFr. 12.50 Bericht 1:30",
    );
    for (const word of [de.word, en.word]) expect(word).not.toMatch(/1899|\d{4}-\d\d-\d\dT/);

    // The PDF of the same document, as pdftotext reads it.
    const document = inLanguage("de", () => createDocument("Zeiten", workbookMarkdown(book)));
    const pdf = join(folder, "bericht-de.pdf");
    writeFileSync(pdf, (await writePdf(document, await testFontFiles())).bytes);
    const text = spawnSync("pdftotext", ["-layout", pdf, "-"], { encoding: "utf8" }).stdout;
    for (const shown of [
      "37:30",
      "04:05",
      "01.12.2026 09:30",
      "10.02.2027",
      "SFr. 1.250,00",
      "93:00",
    ])
      expect(text).toContain(shown);
    expect(text).not.toMatch(/1899|\d{4}-\d\d-\d\dT/);
  });
});

describe("a long chart in the PDF, the Word file and the XLSX", { timeout: 200_000 }, () => {
  const points = (count: number) => Array.from({ length: count }, (_, index) => index + 1);
  const chart = (spec: Record<string, unknown>) => `\`\`\`chart\n${JSON.stringify(spec)}\n\`\`\``;
  const markdown = [
    "## Messreihe",
    "",
    "| Tag | Puls |",
    "| --- | --- |",
    "| 1 | 62 |",
    "| 2 | 64 |",
    "",
    chart({
      type: "line",
      title: "Puls",
      labels: points(200).map(String),
      values: points(200).map((value) => 60 + ((value * 7) % 31)),
    }),
    "",
    chart({ type: "bar", title: "Umsatz", labels: points(30).map(String), values: points(30) }),
  ].join("\n");
  const warning = {
    de: "Das Diagramm „Umsatz“ zeigt nur die ersten 24 von 30 Punkten; die übrigen fehlen in der Grafik.",
    en: "The chart “Umsatz” shows only the first 24 of 30 points; the rest are left out of the picture.",
  };

  /** The point counts of each chart part of a package, in the order of the parts. */
  const chartPoints = (bytes: Uint8Array, folder: string) => {
    const parts = unzipSync(bytes);
    return Object.keys(parts)
      .filter((name) => new RegExp(`^${folder}/charts/chart\\d+\\.xml$`).test(name))
      .sort((a, b) => Number(/(\d+)\.xml/.exec(a)![1]) - Number(/(\d+)\.xml/.exec(b)![1]))
      .map((name) => {
        const cache = /<c:numCache>[\s\S]*?<c:ptCount val="(\d+)"\/>/.exec(strFromU8(parts[name]!));
        return Number(cache![1]);
      });
  };

  it("draws all 200 points of a line and names the bar chart it cuts", async () => {
    for (const language of ["de", "en"] as const) {
      // The warnings speak the interface's language; the writers work asynchronously.
      setLanguage(language);
      const document = createDocument("Messreihe", markdown);
      const pdf = await writePdf(document, await testFontFiles());
      expect(pdf.warnings).toEqual([warning[language]]);
      const [regular, bold, medium] = await Promise.all([
        interTrueType("Regular"),
        interTrueType("Bold"),
        interTrueType("Medium"),
      ]);
      const word = await writeDocx(document, { regular, bold, medium });
      expect(word.warnings).toEqual([warning[language]]);
      expect(chartPoints(word.bytes, "word")).toEqual([200, 24]);
      const sheet = await xlsxExport(tableWorkbookFromDocument(document)!);
      expect(sheet.warnings).toEqual([warning[language]]);
      expect(chartPoints(sheet.bytes, "xl")).toEqual([200, 24]);
    }
    setLanguage("de");
  });
});
