import ExcelJS from "exceljs";
import { describe, expect, it } from "vitest";
import type { DocumentBlock, TavroDocument } from "../model/schema";
import { WorkbookSchema } from "../model/workbook";
import { csvExport } from "./csvExport";
import { tableWorkbookFromDocument, typedBodyCell } from "./fromDocument";
import { xlsxExport } from "./xlsxExport";

function result(blocks: DocumentBlock[], title = "Umsatzbericht der Firma"): TavroDocument {
  return {
    id: "3f0d2c1b-9a8e-4d7c-8b6a-5f4e3d2c1b0a",
    title,
    blocks,
    sourceRefs: [],
    createdAt: "2026-03-02T09:00:00.000Z",
    updatedAt: "2026-03-02T09:00:00.000Z",
  };
}

const table = (rows: string[][]): DocumentBlock => ({
  type: "table",
  headers: ["Monat", "**Umsatz**"],
  rows,
});

describe("tableWorkbookFromDocument", () => {
  it("makes a sheet per table, named after its heading, with the text around it as notes", () => {
    const workbook = tableWorkbookFromDocument(
      result([
        { type: "paragraph", text: "Die Zahlen stammen aus dem Quartalsbericht der Firma [S1]." },
        { type: "heading", level: 2, text: "Umsatz" },
        table([
          ["Januar", "1.234,5"],
          ["Februar", "`980`"],
        ]),
        { type: "heading", level: 2, text: "Umsatz" },
        table([
          ["März", "12,5"],
          ["April", "n. v."],
        ]),
        {
          type: "code",
          language: "chart",
          text: JSON.stringify({
            type: "stats",
            items: [{ label: "Wachstum", value: "12 %", note: "zum Vorjahr" }],
          }),
        },
      ]),
    )!;
    expect(WorkbookSchema.safeParse(workbook).success).toBe(true);
    expect(workbook.name).toBe("Umsatzbericht der Firma.xlsx");
    expect(workbook.sheets.map((sheet) => sheet.name)).toEqual(["Umsatz", "Umsatz 2"]);
    const [first, second] = workbook.sheets;
    expect(first!.rows[0]).toEqual([
      { type: "text", value: "Monat" },
      { type: "text", value: "Umsatz" },
    ]);
    expect(first!.rows.slice(1).map((row) => row[1])).toEqual([
      { type: "number", value: 1234.5, decimals: 1, grouped: true },
      { type: "number", value: 980 },
    ]);
    expect(second!.rows[2]![1]).toEqual({ type: "text", value: "n. v." });
    expect(first!.notes).toEqual([
      { kind: "text", text: "Die Zahlen stammen aus dem Quartalsbericht der Firma." },
    ]);
    expect(second!.notes).toEqual([
      { kind: "title", text: "Kennzahlen" },
      { kind: "item", label: "•", text: "**Wachstum:** 12 % – zum Vorjahr" },
    ]);
  });

  it("gives no workbook without tables and cuts a long title to the name limit", () => {
    expect(
      tableWorkbookFromDocument(result([{ type: "heading", level: 2, text: "Nur Text" }])),
    ).toBeUndefined();
    const long = tableWorkbookFromDocument(result([table([["Januar", "1"]])], "x".repeat(238)))!;
    expect(long.name.length).toBeLessThanOrEqual(240);
    expect(long.name.endsWith(".xlsx")).toBe(true);
    expect(WorkbookSchema.safeParse(long).success).toBe(true);
  });
});

describe("table cells of a result document", () => {
  it.each([
    // text, German document, typed cell
    ["01067", true, { type: "text", value: "01067" }],
    ["00491701234567", true, { type: "text", value: "00491701234567" }],
    ["007", false, { type: "text", value: "007" }],
    ["12345678901234567", true, { type: "text", value: "12345678901234567" }],
    ["83.200", true, { type: "number", value: 83_200, grouped: true }],
    ["1.234.567", true, { type: "number", value: 1_234_567, grouped: true }],
    ["1.234,5", true, { type: "number", value: 1_234.5, decimals: 1, grouped: true }],
    ["2,0", true, { type: "number", value: 2, decimals: 1 }],
    ["-0,25", true, { type: "number", value: -0.25, decimals: 2 }],
    ["83.200", false, { type: "number", value: 83.2, decimals: 3 }],
    // English thousands commas, shown with their grouping.
    ["1,234", false, { type: "number", value: 1234, grouped: true }],
    ["35,000", false, { type: "number", value: 35_000, grouped: true }],
    ["1,234.50", false, { type: "number", value: 1234.5, decimals: 2, grouped: true }],
    ["2,5", false, { type: "number", value: 2.5, decimals: 1 }],
    ["1,234.50", true, { type: "text", value: "1,234.50" }],
    // The typographic minus.
    ["\u22123,2", true, { type: "number", value: -3.2, decimals: 1 }],
    ["\u22121,234.5", false, { type: "number", value: -1234.5, decimals: 1, grouped: true }],
    // A citation marker after a number leaves the number; other texts keep it.
    ["83.200 [S1]", true, { type: "number", value: 83_200, grouped: true }],
    ["83,200 [S1] [S2]", false, { type: "number", value: 83_200, grouped: true }],
    ["Berlin [S1]", true, { type: "text", value: "Berlin [S1]" }],
    // Only a bold pair around text is markup: significance stars stay as written.
    ["**980**", true, { type: "number", value: 980 }],
    ["0,001**", true, { type: "text", value: "0,001**" }],
    ["0,0001***", true, { type: "text", value: "0,0001***" }],
    ["**0,05***", true, { type: "text", value: "0,05*" }],
    // What the editor stores for 2*3, [1], a\b and 0,03* is written as typed.
    ["2\\*3", true, { type: "text", value: "2*3" }],
    ["\\[1\\]", true, { type: "text", value: "[1]" }],
    ["a\\\\b", true, { type: "text", value: "a\\b" }],
    ["0,03\\*", true, { type: "text", value: "0,03*" }],
    ["1e3", false, { type: "number", value: 1000, scientific: true }],
    ["+4915112345678", true, { type: "text", value: "+4915112345678" }],
    ["n. v.", true, { type: "text", value: "n. v." }],
    ["", true, { type: "empty", value: null }],
  ] as const)("types %j (German: %s)", (text, german, expected) => {
    expect(typedBodyCell(text, german)).toEqual(expected);
  });

  it("keeps identifiers and written decimals in the CSV and the XLSX", async () => {
    const workbook = tableWorkbookFromDocument(
      result(
        [
          { type: "heading", level: 2, text: "Noten und Adressen" },
          {
            type: "table",
            headers: ["Name", "PLZ", "Telefon", "Note", "Einwohner"],
            rows: [
              ["Anna", "01067", "00491701234567", "2,0", "83.200"],
              ["Ben", "10115", "0301234567", "1,7", "1.234.567"],
            ],
          },
          {
            type: "paragraph",
            text: "Die Noten werden für die Prüfung der Klasse ermittelt und sind nicht endgültig.",
          },
        ],
        "Noten der Klasse",
      ),
    )!;
    const csv = new TextDecoder().decode(csvExport(workbook).bytes);
    expect(csv.split("\r\n").slice(1, 3)).toEqual([
      "Anna;01067;00491701234567;2,0;83200",
      "Ben;10115;0301234567;1,7;1234567",
    ]);
    const book = new ExcelJS.Workbook();
    await book.xlsx.load((await xlsxExport(workbook)).bytes.slice().buffer);
    const sheet = book.worksheets[0]!;
    expect(sheet.getCell("B2").value).toBe("01067");
    expect(sheet.getCell("C2").value).toBe("00491701234567");
    expect([sheet.getCell("D2").value, sheet.getCell("D2").numFmt]).toEqual([2, "0.0"]);
    expect(sheet.getCell("E2").value).toBe(83_200);
  });
});

describe("table columns of a result document", () => {
  const sheetOf = (headers: string[], rows: string[][], title: string) =>
    tableWorkbookFromDocument(
      result(
        [
          { type: "table", headers, rows },
          { type: "paragraph", text: PROSE[title]! },
        ],
        title,
      ),
    )!.sheets[0]!.rows.slice(1);
  const PROSE: Record<string, string> = {
    Bevölkerung: "Die Werte sind nicht gerundet und stammen aus der Statistik für das Land.",
    Population: "The values are not rounded and they are taken from the census of the state.",
  };

  it("types quantities as numbers and identifiers as text in a German result", () => {
    const rows = sheetOf(
      ["Ort", "PLZ", "Einwohner", "Einkommen", "Dicke", "Änderung"],
      [
        ["Dresden", "01067", "15234", "35000", "0.125", "\u22123,2"],
        ["Berlin", "10115", "48120", "42000", "1.250", "1,5"],
        ["Köln", "50667", "61877", "51000", "10.5", "\u22120,8"],
      ],
      "Bevölkerung",
    );
    expect(rows.map((row) => row.slice(1).map((cell) => cell.value))).toEqual([
      ["01067", 15234, 35000, 0.125, -3.2],
      ["10115", 48120, 42000, 1.25, 1.5],
      ["50667", 61877, 51000, 10.5, -0.8],
    ]);
  });

  it("types grouped numbers of an English result as numbers", () => {
    const rows = sheetOf(
      ["City", "Income", "Measurement"],
      [
        ["Boston", "35,000", "1234567890"],
        ["Denver", "1,234.50", ""],
      ],
      "Population",
    );
    expect(rows.map((row) => row.slice(1))).toEqual([
      [
        { type: "number", value: 35_000, grouped: true },
        { type: "number", value: 1_234_567_890 },
      ],
      [
        { type: "number", value: 1234.5, decimals: 2, grouped: true },
        { type: "empty", value: null },
      ],
    ]);
  });
});

describe("sheet names of a result document", () => {
  it.each([
    // heading of two tables, their sheet names
    ["a".repeat(27) + "😀 Rest", ["a".repeat(27), `${"a".repeat(26)} 2`]],
    ["Ü".repeat(25) + "𝔸𝔹 Rest", ["Ü".repeat(25) + "𝔸", `${"Ü".repeat(25)} 2`]],
    ["b".repeat(25) + "𝔸 Rest", ["b".repeat(25) + "𝔸", `${"b".repeat(25)} 2`]],
  ])("cut %j at whole characters", (heading, expected) => {
    const workbook = tableWorkbookFromDocument(
      result([
        { type: "heading", level: 2, text: heading },
        table([["Jan", "1"]]),
        { type: "heading", level: 2, text: heading },
        table([["Feb", "2"]]),
      ]),
    )!;
    expect(workbook.sheets.map((sheet) => sheet.name)).toEqual(expected);
    // No half of a surrogate pair is left at a cut.
    for (const name of workbook.sheets.map((sheet) => sheet.name))
      expect(name).not.toMatch(
        /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/,
      );
  });
});
