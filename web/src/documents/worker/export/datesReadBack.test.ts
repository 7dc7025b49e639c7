// @vitest-environment node
// A measurement workbook (date-times with seconds, "DD.MM.YYYY" days, month names) saved in the
// 1904 date system as office programs write it, taken through our XLSX and read back by
// LibreOffice in a German and an English locale, with differences typed under the columns.
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import ExcelJS from "exceljs";
import { strFromU8, strToU8, unzipSync, zipSync } from "fflate";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { setLanguage } from "../../../i18n/language";
import { readXlsx } from "../../import/xlsx";
import { xlsxExport } from "../../tables/xlsxExport";
import { hasTool, officeConvert } from "../../testing/office";

const tools = hasTool("soffice") || process.env.CI !== undefined;

let folder: string;
beforeAll(() => {
  folder = mkdtempSync(join(tmpdir(), "tavro-dates-"));
  setLanguage("de");
});
afterAll(() => {
  setLanguage("en");
  rmSync(folder, { recursive: true, force: true });
});

/** The logger's workbook in the 1904 system, its flag written "true" as LibreOffice does. */
async function loggerWorkbook(): Promise<Uint8Array> {
  const book = new ExcelJS.Workbook();
  book.properties.date1904 = true;
  const sheet = book.addWorksheet("Messung");
  sheet.addRow(["Zeitpunkt", "Tag", "Monat"]);
  const rows = [
    ["2026-12-01T09:30:05Z", "2026-12-01", "2026-12-01"],
    ["2026-12-01T09:31:15Z", "2026-12-04", "2027-01-01"],
  ];
  for (const values of rows) {
    const row = sheet.addRow(
      values.map((value) => new Date(value.length === 10 ? `${value}T00:00:00Z` : value)),
    );
    ["dd.mm.yyyy hh:mm:ss", "DD.MM.YYYY", '[$-407]d". "mmm yyyy'].forEach(
      (format, index) => (row.getCell(index + 1).numFmt = format),
    );
  }
  const parts = unzipSync(new Uint8Array(await book.xlsx.writeBuffer()));
  parts["xl/workbook.xml"] = strToU8(
    strFromU8(parts["xl/workbook.xml"]!).replace('date1904="1"', 'date1904="true"'),
  );
  return zipSync(parts);
}

/** The XLSX with a row of formulas after the table (row 4), computed by LibreOffice. */
function withFormulas(xlsx: Uint8Array): Uint8Array {
  const parts = unzipSync(xlsx);
  const name = "xl/worksheets/sheet1.xml";
  const cells = ["ROUND((A3-A2)*86400,0)", "B3-B2", "C3-C2"]
    .map((formula, index) => `<c r="${"ABC"[index]}4"><f>${formula}</f></c>`)
    .join("");
  parts[name] = strToU8(
    strFromU8(parts[name]!).replace("</sheetData>", `<row r="4">${cells}</row></sheetData>`),
  );
  return zipSync(parts);
}

describe.skipIf(!tools)("a 1904 workbook's dates through our XLSX", { timeout: 300_000 }, () => {
  it("shows each date as its format writes it and computes with it in both locales", async () => {
    const book = await readXlsx(await loggerWorkbook(), "messung.xlsx");
    writeFileSync(join(folder, "messung.xlsx"), withFormulas((await xlsxExport(book)).bytes));
    for (const [locale, code] of [
      ["de_DE.UTF-8", 1031],
      ["en_US.UTF-8", 1033],
    ] as const) {
      const out = join(folder, locale);
      officeConvert(
        folder,
        `csv:Text - txt - csv (StarCalc):9,34,76,1,,${code}`,
        [join(folder, "messung.xlsx")],
        { locale, outdir: out },
      );
      const name = readdirSync(out).find((entry) => entry.endsWith(".csv"))!;
      const rows = readFileSync(join(out, name), "utf8")
        .replace(/^\ufeff/, "")
        .split(/\r?\n/)
        .filter((line) => line !== "")
        .map((line) => line.split("\t"));
      // The dates of 2026, not of 2022; seconds and the day's own form kept.
      expect(rows.slice(1, 3)).toEqual([
        ["01.12.2026 09:30:05", "01.12.2026", "1. Dez 2026"],
        ["01.12.2026 09:31:15", "04.12.2026", "1. Jan 2027"],
      ]);
      // 70 seconds, 3 days and a month of 31 days between them.
      expect(rows[3]).toEqual(["70", "3", "31"]);
    }
  });
});
