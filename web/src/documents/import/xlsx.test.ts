import ExcelJS from "exceljs";
import { strFromU8, strToU8, unzipSync, zipSync } from "fflate";
import { describe, expect, it } from "vitest";
import { setLanguage } from "../../i18n/language";
import { csvExport } from "../tables/csvExport";
import { xlsxExport } from "../tables/xlsxExport";
import { fixtureBytes } from "../testing/fixtures";
import { inLanguage } from "../testing/language";
import { ImportError } from "./errors";
import { htmlToBlocks } from "./htmlBlocks";
import { workbookMarkdown } from "../../assistant/ask/materials";
import { timesWorkbookBytes } from "../testing/timesWorkbook";
import { readCsv } from "./csv";
import { readXlsx } from "./xlsx";
import { tableReading } from "./readImportFile";
import { tableContextText } from "./tableText";

/** LibreOffice's workbook with its first sheet's XML changed. */
function withSheet(change: (xml: string) => string): Uint8Array {
  const parts = unzipSync(fixtureBytes("noten.xlsx"));
  const name = "xl/worksheets/sheet1.xml";
  parts[name] = strToU8(change(strFromU8(parts[name]!)));
  return zipSync(parts);
}

async function refusal(bytes: Uint8Array): Promise<string> {
  setLanguage("en");
  try {
    await readXlsx(bytes, "a.xlsx");
  } catch (error) {
    if (error instanceof ImportError) return error.message;
    throw error;
  }
  return "accepted";
}

describe("spreadsheet pre-scan", { timeout: 30_000 }, () => {
  const cases: [string, (xml: string) => string, string][] = [
    [
      "a cell in column CW (101)",
      (xml) => xml.replace('<c r="C1"', '<c r="CW1"'),
      "The table exceeds 10,000 rows, 100 columns or 200,000 cells.",
    ],
    [
      "a dimension past row 10,000",
      (xml) => xml.replace('ref="A1:C4"', 'ref="A1:C10001"'),
      "A cell or merge range exceeds the local table limit.",
    ],
    [
      "an encoded reference past the limit",
      (xml) => xml.replace('ref="A1:C4"', 'ref="A1:&#67;&#87;4"'),
      "A cell or merge range exceeds the local table limit.",
    ],
    [
      "row 0",
      (xml) => xml.replace('<row r="1"', '<row r="0"'),
      "The table exceeds 10,000 rows or contains an invalid row index.",
    ],
    [
      "a column range to 16384",
      (xml) => xml.replace("<sheetData>", '<cols><col min="1" max="16384"/></cols><sheetData>'),
      "The table exceeds 100 columns or contains an invalid column index.",
    ],
    [
      "a lower-case cell reference",
      (xml) => xml.replace('<c r="A1"', '<c r="a1"'),
      "The table contains an invalid cell index.",
    ],
    [
      "a malformed merge",
      (xml) =>
        xml.replace("</sheetData>", '</sheetData><mergeCells><mergeCell ref="A1"/></mergeCells>'),
      "The table contains an invalid merged-cell range.",
    ],
    [
      "merges over 200,000 cells",
      (xml) =>
        xml.replace(
          "</sheetData>",
          `</sheetData><mergeCells>${'<mergeCell ref="A1:CV2500"/>'.repeat(2)}</mergeCells>`,
        ),
      "The merged cell ranges exceed 200,000 cells.",
    ],
    [
      "an embedded object",
      (xml) => xml.replace("</sheetData>", "</sheetData><oleObjects/>"),
      "Embedded spreadsheet objects are not imported.",
    ],
  ];
  it.each(cases)("refuses %s before the library loads it", async (_, change, expected) => {
    expect(await refusal(withSheet(change))).toBe(expected);
  });

  it("shows a formula without a stored value as its formula", async () => {
    setLanguage("en");
    const bytes = withSheet((xml) => xml.replace("<v>1.75</v>", ""));
    const reading = tableReading(await readXlsx(bytes, "a.xlsx"));
    expect(reading.text).toContain("4: Schnitt | =AVERAGE(B2:B3) (no stored value) | ");
  });
});

describe("Word HTML to blocks", () => {
  it("reads headings, emphasis, references and skips scripts", () => {
    expect(
      htmlToBlocks(
        "<h2>Ti&amp;tel</h2><p>a <strong>b</strong> <em>c*</em>&#x41;&copy;&nbsp;</p><script>x</script><p>d<br />e</p>",
      ),
    ).toEqual([
      { type: "heading", level: 2, text: "Ti&tel" },
      { type: "paragraph", text: "a **b** *c\\**A" },
      { type: "paragraph", text: "d\ne" },
    ]);
  });

  it("fills table rows to the longest and joins cell paragraphs", () => {
    expect(
      htmlToBlocks(
        "<table><tr><td><p>a</p><p>b</p></td></tr><tr><td>c</td><td>d</td></tr></table>",
      ),
    ).toEqual([{ type: "table", headers: ["a\nb", ""], rows: [["c", "d"]] }]);
  });

  it("refuses nested lists and tables", () => {
    setLanguage("en");
    expect(() => htmlToBlocks("<ul><li>a<ul><li>b</li></ul></li></ul>")).toThrow(
      "Nested Word lists are not supported in this version.",
    );
    expect(() => htmlToBlocks("<table><tr><td><table></table></td></tr></table>")).toThrow(
      "Nested Word tables are not supported.",
    );
  });
});

describe("a spreadsheet's percent and currency formats", { timeout: 30_000 }, () => {
  async function source(): Promise<Uint8Array> {
    const book = new ExcelJS.Workbook();
    const sheet = book.addWorksheet("Budget");
    sheet.addRow(["Posten", "Anteil", "Betrag", "Saldo", "Menge"]);
    sheet.addRow(["Miete", 0.125, 1234.5, -12, 1.5]);
    sheet.addRow(["Essen", { formula: "1-B2-0.475", result: 0.4 }, 980, 20.25, 2]);
    for (const row of [2, 3]) {
      sheet.getCell(row, 2).numFmt = "0.0%";
      sheet.getCell(row, 3).numFmt = '"CHF "#,##0.00';
      sheet.getCell(row, 4).numFmt = "#,##0.00 [$€-407]";
      sheet.getCell(row, 5).numFmt = "0.00";
    }
    return new Uint8Array(await book.xlsx.writeBuffer());
  }

  it("are kept when the workbook is written again as XLSX and as CSV", async () => {
    setLanguage("de");
    const book = await readXlsx(await source(), "budget.xlsx");
    const [, miete, essen] = book.sheets[0]!.rows;
    expect(miete).toEqual([
      { type: "text", value: "Miete" },
      { type: "number", value: 0.125, decimals: 1, percent: true, suffix: "%" },
      { type: "number", value: 1234.5, decimals: 2, grouped: true, prefix: "CHF " },
      { type: "number", value: -12, decimals: 2, grouped: true, suffix: " €" },
      { type: "number", value: 1.5, decimals: 2 },
    ]);
    expect(essen![1]).toMatchObject({
      type: "formula",
      cached: { type: "number", value: 0.4, decimals: 1, percent: true },
    });

    const written = new ExcelJS.Workbook();
    await written.xlsx.load((await xlsxExport(book)).bytes.slice().buffer);
    const formats = [2, 3, 4].map((column) => written.worksheets[0]!.getCell(2, column).numFmt);
    expect(formats).toEqual(["0.0%;-0.0%", '"CHF "#,##0.00', '#,##0.00" €"']);

    const csv = (language: "de" | "en") =>
      new TextDecoder()
        .decode(inLanguage(language, () => csvExport(book)).bytes)
        .split("\r\n")
        .slice(1, 3);
    expect(csv("de")).toEqual([
      "Miete;12,5%;1234,50;-12,00 €;1,50",
      "Essen;40,0%;980,00;20,25 €;2,00",
    ]);
    expect(csv("en")).toEqual(["Miete,12.5%,1234.50,-12.00,1.50", "Essen,40.0%,980.00,20.25,2.00"]);
  });
});

describe("a spreadsheet's durations, times of day and dates", { timeout: 30_000 }, () => {
  it("stay durations, times and dates in the XLSX, the CSV and the result's Markdown", async () => {
    setLanguage("de");
    const book = await readXlsx(await timesWorkbookBytes(), "zeiten.xlsx");
    const rows = book.sheets[0]!.rows;
    expect(rows[1]!.slice(1, 6)).toEqual([
      { type: "number", value: 37.5 / 24, time: "[h]:mm", written: "37:30" },
      { type: "number", value: 245 / 86_400, time: "[mm]:ss", written: "04:05" },
      { type: "number", value: 9.5 / 24, time: "hh:mm", written: "09:30" },
      // A date keeps the format it shows with.
      { type: "date", value: "2026-12-01T09:30:00.000Z", format: "dd.mm.yyyy hh:mm" },
      { type: "date", value: "2026-12-01T00:00:00.000Z", format: "dd.mm.yyyy" },
    ]);
    expect(rows[1]![6]).toMatchObject({ type: "number", value: 12.5, prefix: "SFr. " });
    expect(rows[4]![1]).toMatchObject({
      type: "formula",
      cached: { type: "number", time: "[h]:mm", written: "93:00" },
    });

    const bytes = (await xlsxExport(book)).bytes;
    const written = new ExcelJS.Workbook();
    await written.xlsx.load(bytes.slice().buffer);
    const sheet = written.worksheets[0]!;
    expect([2, 3, 4, 5, 6, 7].map((column) => sheet.getCell(2, column).numFmt)).toEqual([
      "[h]:mm",
      "[mm]:ss",
      "hh:mm",
      "dd.mm.yyyy hh:mm",
      "dd.mm.yyyy",
      '"SFr. "#,##0.00',
    ]);
    // A duration is its number of days, so a sum of them is one again.
    const xml = strFromU8(unzipSync(bytes)["xl/worksheets/sheet1.xml"]!);
    expect(xml).toMatch(/<c r="B2"[^>]*><v>1\.5625<\/v>/);
    expect(sheet.getCell(5, 2).numFmt).toBe("[h]:mm");

    const csv = (language: "de" | "en") =>
      new TextDecoder()
        .decode(inLanguage(language, () => csvExport(book)).bytes)
        .split("\r\n")
        .slice(1, 3);
    expect(csv("de")).toEqual([
      "Labor;37:30;0:04:05;09:30;2026-12-01 09:30;2026-12-01;12,50",
      "Bericht;1:30;0:01:15;14:15;2027-01-05 16:45;2027-01-05;3,80",
    ]);
    expect(csv("en")[0]).toBe("Labor,37:30,0:04:05,09:30,2026-12-01 09:30,2026-12-01,12.50");

    // The document a conversion makes of the source: dates as the language writes them.
    const markdown = (language: "de" | "en") => inLanguage(language, () => workbookMarkdown(book));
    expect(markdown("de")).toContain(
      "| Labor | 37:30 | 04:05 | 09:30 | 01.12.2026 09:30 | 01.12.2026 | SFr. 12,50 |",
    );
    expect(markdown("de")).toContain(
      "| Lernen | 54:00 | 10:00 | 08:00 | 10.02.2027 07:05 | 10.02.2027 | SFr. 1.250,00 |",
    );
    expect(markdown("de")).toContain("| Summe | 93:00 |");
    // Dates show as their format writes them, in either language.
    expect(markdown("en")).toContain(
      "| Labor | 37:30 | 04:05 | 09:30 | 01.12.2026 09:30 | 01.12.2026 | SFr. 12.50 |",
    );
    expect(markdown("de")).not.toMatch(/\d{4}-\d{2}-\d{2}T|1899/);
  });

  it("reads the CSV it writes back to the same durations, times and dates", async () => {
    setLanguage("de");
    const book = await readXlsx(await timesWorkbookBytes(), "zeiten.xlsx");
    const first = csvExport(book);
    const again = readCsv(new TextDecoder().decode(first.bytes).replace(/^\ufeff/, ""), "z.csv");
    expect(new TextDecoder().decode(csvExport(again).bytes)).toBe(
      new TextDecoder().decode(first.bytes),
    );
    expect(again.sheets[0]!.rows[1]![1]).toMatchObject({ type: "number", value: 37.5 / 24 });
    expect(again.sheets[0]!.rows[1]![4]).toEqual({
      type: "date",
      value: "2026-12-01T09:30:00.000Z",
      written: "2026-12-01 09:30",
    });
  });
});

describe("a CSV's amounts and grades through an XLSX and back", { timeout: 30_000 }, () => {
  it("keep the minus after the currency sign and the grade's decimal", async () => {
    setLanguage("de");
    const csv = readCsv(
      "Posten;Betrag;Note\r\nMiete;€ -12,00;1,0\r\nEssen;€ 20,25;2,3\r\n",
      "a.csv",
    );
    const again = await readXlsx((await xlsxExport(csv)).bytes, "a.xlsx");
    expect(again.sheets[0]!.rows[1]!.slice(1)).toEqual([
      { type: "number", value: -12, decimals: 2, prefix: "€ ", minusAfterPrefix: true },
      { type: "number", value: 1, decimals: 1 },
    ]);
    const written = new ExcelJS.Workbook();
    await written.xlsx.load((await xlsxExport(again)).bytes.slice().buffer);
    expect(written.worksheets[0]!.getCell(2, 2).numFmt).toBe('"€ "0.00;"€ "-0.00');
    expect(written.worksheets[0]!.getCell(2, 3).numFmt).toBe("0.0");
    const lines = new TextDecoder().decode(csvExport(again).bytes).split("\r\n");
    expect(lines[1]).toBe("Miete;€ -12,00;1,0");
    expect(inLanguage("de", () => workbookMarkdown(again))).toContain("| Miete | € -12,00 | 1,0 |");
  });
});

/** A workbook of dates in their own formats and a duration, in the 1900 or the 1904 system. */
async function datesWorkbook(date1904: boolean | "true"): Promise<Uint8Array> {
  const book = new ExcelJS.Workbook();
  book.properties.date1904 = date1904 !== false;
  const sheet = book.addWorksheet("Messung");
  sheet.addRow(["Zeitpunkt", "Tag", "Monat", "Kurz", "Dauer", "Betrag"]);
  const row = sheet.addRow([
    new Date("2026-12-01T09:30:05Z"),
    new Date("2026-12-01T00:00:00Z"),
    new Date("2026-12-01T00:00:00Z"),
    new Date("2026-01-15T00:00:00Z"),
    // 37:30 as the file holds it: a number of days.
    37.5 / 24,
    -12,
  ]);
  const formats = [
    "dd.mm.yyyy hh:mm:ss",
    "DD.MM.YYYY",
    '[$-407]d". "mmm yyyy',
    "mmm-yy",
    "[h]:mm",
    '"€ "#,##0.00;"€ -"#,##0.00',
  ];
  formats.forEach((format, index) => (row.getCell(index + 1).numFmt = format));
  const bytes = new Uint8Array(await book.xlsx.writeBuffer());
  if (date1904 !== "true") return bytes;
  // Some office programs write the flag as "true", which the library does not read.
  const parts = unzipSync(bytes);
  parts["xl/workbook.xml"] = strToU8(
    strFromU8(parts["xl/workbook.xml"]!).replace('date1904="1"', 'date1904="true"'),
  );
  return zipSync(parts);
}

describe("a workbook's dates in their own formats and date systems", { timeout: 30_000 }, () => {
  it.each([false, true, "true"] as const)(
    "reads the dates of a workbook (1904: %s) as the dates they are",
    async (date1904) => {
      const book = await readXlsx(await datesWorkbook(date1904), "messung.xlsx");
      const row = book.sheets[0]!.rows[1]!;
      expect(row.slice(0, 4)).toEqual([
        { type: "date", value: "2026-12-01T09:30:05.000Z", format: "dd.mm.yyyy hh:mm:ss" },
        { type: "date", value: "2026-12-01T00:00:00.000Z", format: "DD.MM.YYYY" },
        { type: "date", value: "2026-12-01T00:00:00.000Z", format: '[$-407]d". "mmm yyyy' },
        { type: "date", value: "2026-01-15T00:00:00.000Z", format: "mmm-yy" },
      ]);
      expect(row[4]).toMatchObject({ value: 37.5 / 24, written: "37:30" });

      // The XLSX keeps each date's format; the assistant reads them as they show.
      const written = new ExcelJS.Workbook();
      await written.xlsx.load((await xlsxExport(book)).bytes.slice().buffer);
      const cells = [1, 2, 3, 4].map((column) => written.worksheets[0]!.getCell(2, column));
      expect(cells.map((cell) => cell.numFmt)).toEqual([
        "dd.mm.yyyy hh:mm:ss",
        "DD.MM.YYYY",
        '[$-407]d". "mmm yyyy',
        "mmm-yy",
      ]);
      expect((cells[0]!.value as Date).toISOString()).toBe("2026-12-01T09:30:05.000Z");
      for (const [language, amount] of [
        ["de", "€ -12,00"],
        ["en", "€ -12.00"],
      ] as const) {
        expect(inLanguage(language, () => tableContextText(book))).toContain(
          `2: 01.12.2026 09:30:05 | 01.12.2026 | 1. Dez 2026 | Jan-26 | 37:30 | ${amount}`,
        );
      }
    },
  );

  it("keeps a date before March 1900 as text as it shows, never a negative serial", async () => {
    const book = new ExcelJS.Workbook();
    const cell = book.addWorksheet("Alt").getCell("A1");
    cell.value = new Date("1850-03-01T00:00:00Z");
    cell.numFmt = "dd.mm.yyyy";
    const read = await readXlsx(new Uint8Array(await book.xlsx.writeBuffer()), "alt.xlsx");
    expect(read.sheets[0]!.rows[0]![0]).toEqual({ type: "text", value: "01.03.1850" });
    const stored = {
      ...read,
      sheets: [
        { name: "Alt", rows: [[{ type: "date" as const, value: "1850-03-01T00:00:00.000Z" }]] },
      ],
    };
    const again = new ExcelJS.Workbook();
    await again.xlsx.load((await inLanguage("de", () => xlsxExport(stored))).bytes.slice().buffer);
    expect(again.worksheets[0]!.getCell(1, 1).value).toBe("01.03.1850");
  });
});
