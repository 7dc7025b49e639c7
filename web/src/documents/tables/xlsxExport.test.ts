// The XLSX export read back with ExcelJS; LibreOffice opens it in the exports' integration test.
import ExcelJS from "exceljs";
import { afterEach, describe, expect, it } from "vitest";
import { setLanguage } from "../../i18n/language";
import type { Cell, Workbook } from "../model/workbook";
import { handleWorkerMessage } from "../worker/operations";
import { xlsxExport } from "./xlsxExport";

afterEach(() => setLanguage("en"));

const text = (value: string): Cell => ({ type: "text", value });
const number = (value: number) => ({ type: "number" as const, value });

function workbook(overrides: Partial<Workbook> = {}): Workbook {
  return {
    id: "5b0c4a3e-0e53-4a8b-9c39-2f7d0f1c1a11",
    name: "Haushalt & Miete.xlsx",
    warnings: [],
    design: "tavro",
    sheets: [
      {
        name: "Ausgaben",
        rows: [
          [text("Posten"), text("Betrag"), text("Anteil")],
          [text("Miete"), number(12_500.5), number(0.25)],
          [text("Essen"), number(3_200), number(0.125)],
          [
            text("Summe"),
            number(15_700.5),
            { type: "formula", formula: "SUM(C2:C3)", value: "", cached: number(0.375) },
          ],
        ],
        notes: [
          { kind: "title", text: "Hinweise" },
          { kind: "text", text: "Alle Beträge in **Euro**." },
        ],
      },
      {
        name: "History",
        rows: [
          [text("Jahr"), text("Formel")],
          [number(2024), { type: "formula", formula: "A1*2", value: "" }],
        ],
      },
      { name: "'Versteckt'", hidden: true, rows: [[text("geheim")]] },
    ],
    ...overrides,
  };
}

async function readBack(bytes: Uint8Array): Promise<ExcelJS.Workbook> {
  const book = new ExcelJS.Workbook();
  await book.xlsx.load(bytes.slice().buffer);
  return book;
}

describe("the XLSX export", { timeout: 30_000 }, () => {
  it("writes the sheet design, stored formula results and renamed sheets", async () => {
    setLanguage("de");
    const file = await xlsxExport(workbook());
    expect(file.name).toBe("Haushalt & Miete.xlsx");
    expect(file.warnings).toEqual([
      "2 Formelzellen wurden als gespeicherte Werte exportiert. Formeln werden nicht übernommen oder neu berechnet.",
    ]);
    const book = await readBack(file.bytes);
    expect(book.worksheets.map((sheet) => sheet.name)).toEqual([
      "Ausgaben",
      "History 2",
      "Versteckt' 2",
    ]);
    const sheet = book.getWorksheet("Ausgaben")!;
    expect(sheet.views[0]).toMatchObject({ state: "frozen", ySplit: 1, showGridLines: false });
    // Written without thousands separators, so shown without them.
    expect(sheet.getCell("B2").numFmt).toBe("0.0");
    expect(sheet.getCell("C2").numFmt).toBe("0.000");
    expect(sheet.getCell("C4").value).toBe(0.375);
    expect(sheet.getCell("A4").font.bold).toBe(true);
    expect(sheet.autoFilter).toBeDefined();
    expect(sheet.getCell("A6").text).toBe("Hinweise");
    expect(book.getWorksheet("History 2")!.getCell("B2").value).toBe(
      "=A1*2 (kein gespeicherter Wert)",
    );
    expect(book.worksheets[2]!.state).toBe("hidden");
    expect(sheet.headerFooter.oddFooter).toContain("&P / &N");
  });

  it("makes the first sheet visible when every sheet is hidden", async () => {
    const hidden = workbook();
    hidden.sheets = hidden.sheets.map((sheet) => ({ ...sheet, hidden: true }));
    const book = await readBack((await xlsxExport(hidden)).bytes);
    expect(book.worksheets.map((sheet) => sheet.state)).toEqual(["visible", "hidden", "hidden"]);
  });

  it("answers a bad workbook and an unknown format with a clear message", async () => {
    const request = (format: string, value: unknown = workbook()) => ({
      op: "table-export",
      locale: "en",
      workbook: value,
      format,
    });
    expect(await handleWorkerMessage(request("ods"))).toEqual({
      ok: false,
      code: "ExportError",
      message: "This table format is not supported.",
    });
    expect(await handleWorkerMessage(request("xlsx", { sheets: [] }))).toEqual({
      ok: false,
      code: "ExportError",
      message: "The table is invalid and was not exported.",
    });
    const csv = await handleWorkerMessage({ ...request("csv"), options: { delimiter: "," } });
    expect(csv.ok).toBe(true);
    const bytes = (csv as { result: { bytes: Uint8Array } }).result.bytes;
    expect(new TextDecoder().decode(bytes)).toContain("Miete,12500.5,0.25");
  });
});
