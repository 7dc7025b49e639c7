import ExcelJS from "exceljs";
import { strFromU8, unzipSync } from "fflate";
import { describe, expect, it } from "vitest";
import type { DocumentBlock, TavroDocument } from "../model/schema";
import { WorkbookSchema } from "../model/workbook";
import { inLanguage } from "../testing/language";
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
    ["1,234.50", true, { type: "number", value: 1234.5, decimals: 2, grouped: true }],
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
    // The CSV is written for the student's spreadsheet program, in the interface language.
    const csv = (language: "de" | "en") =>
      new TextDecoder()
        .decode(inLanguage(language, () => csvExport(workbook)).bytes)
        .split("\r\n")
        .slice(1, 3);
    expect(csv("de")).toEqual([
      "Anna;01067;00491701234567;2,0;83200",
      "Ben;10115;0301234567;1,7;1234567",
    ]);
    expect(csv("en")).toEqual([
      "Anna,01067,00491701234567,2.0,83200",
      "Ben,10115,0301234567,1.7,1234567",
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

describe("numbers written with signs and symbols in a result's sheets", () => {
  const PROSE = {
    de: "Die Werte sind nicht gerundet und stammen aus der Statistik für das Land.",
    en: "The values are not rounded and they are taken from the census of the state.",
  };
  const exported = async (language: "de" | "en", header: string, cells: string[]) => {
    const workbook = tableWorkbookFromDocument(
      result(
        [
          {
            type: "table",
            headers: [language === "de" ? "Zeile" : "Row", header],
            rows: cells.map((cell, index) => [`r${index + 1}`, cell]),
          },
          { type: "paragraph", text: PROSE[language] },
        ],
        language === "de" ? "Auswertung" : "Report",
      ),
    )!;
    const book = new ExcelJS.Workbook();
    await book.xlsx.load((await xlsxExport(workbook)).bytes.slice().buffer);
    const sheet = book.worksheets[0]!;
    const column = cells.map((_, index) => sheet.getCell(index + 2, 2));
    const csv = new TextDecoder()
      .decode(inLanguage(language, () => csvExport(workbook)).bytes)
      .split("\r\n");
    return {
      values: column.map((cell) => cell.value),
      formats: column.map((cell) => cell.numFmt),
      csv: csv
        .slice(1, -1)
        .map((line) => line.slice(line.indexOf(language === "de" ? ";" : ",") + 1)),
    };
  };

  it.each<[string, "de" | "en", string, string[], number[], string[]]>([
    // rule, language, header, cells, values, number formats
    [
      "a change keeps its +",
      "de",
      "Änderung",
      ["+1,5", "\u22123,2", "0"],
      [1.5, -3.2, 0],
      ["+0.0;-0.0;+0.0", "0.0", "0.0;-0.0;0"],
    ],
    [
      "a change keeps its +",
      "en",
      "Change",
      ["+2", "\u22121", "+4"],
      [2, -1, 4],
      ["+0;-0;+0", "0", "+0;-0;+0"],
    ],
    [
      "a count header is no identifier",
      "en",
      "No. of students",
      ["12", "8", "1200"],
      [12, 8, 1200],
      ["0", "0", "0"],
    ],
    [
      "a count header is no identifier",
      "de",
      "Anzahl Tel.",
      ["1", "2", "3"],
      [1, 2, 3],
      ["0", "0", "0"],
    ],
    [
      "a count header is no identifier",
      "en",
      "Total number",
      ["1500", "2300"],
      [1500, 2300],
      ["0", "0"],
    ],
    [
      "hours are no phone numbers",
      "en",
      "Phone use (h/day)",
      ["2.5", "3.0", "1.25"],
      [2.5, 3, 1.25],
      ["0.00", "0.00", "0.00"],
    ],
    [
      "hours are no phone numbers",
      "de",
      "Handy-Nutzung (h)",
      ["2,5", "3", "4"],
      [2.5, 3, 4],
      ["0.0", "0.0", "0.0"],
    ],
    [
      "counts under Number are numbers",
      "en",
      "Number",
      ["12", "340", "7"],
      [12, 340, 7],
      ["0", "0", "0"],
    ],
    [
      "a running number is a number",
      "de",
      "Nr.",
      ["1", "2", "3", "4", "5", "6", "7", "8", "9", "10"],
      [1, 2, 3, 4, 5, 6, 7, 8, 9, 10],
      Array(10).fill("0"),
    ],
    ["a running number is a number", "en", "No.", ["1", "2", "3"], [1, 2, 3], ["0", "0", "0"]],
    [
      "a negative in parentheses",
      "de",
      "Saldo",
      ["(1.234)", "500", "(20)"],
      [-1234, 500, -20],
      ["#,##0;(#,##0)", "0", "0;(0)"],
    ],
    [
      "a percentage is its fraction",
      "de",
      "Anteil",
      ["12,5 %", "40 %"],
      [0.125, 0.4],
      ['0.0" "%;-0.0" "%', '0" "%;-0" "%'],
    ],
    [
      "a percentage is its fraction",
      "en",
      "Share",
      ["12.5%", "-3%"],
      [0.125, -0.03],
      ["0.0%;-0.0%", "0%;-0%"],
    ],
    [
      "an amount keeps its currency",
      "de",
      "Preis",
      ["1.234,50 €", "€ 12"],
      [1234.5, 12],
      ['#,##0.00" €"', '"€ "0'],
    ],
    [
      "an amount keeps its currency",
      "en",
      "Price",
      ["$1,234.50", "-$3"],
      [1234.5, -3],
      ['"$"#,##0.00', '"$"0'],
    ],
  ])("%s (%s %j)", async (_, language, header, cells, values, formats) => {
    const sheet = await exported(language, header, cells);
    expect(sheet.values).toEqual(values);
    expect(sheet.formats).toEqual(formats);
    // The CSV repeats what was written where a sign or symbol was written, without thousands
    // groups as every number of the file.
    const ungrouped = (cell: string) =>
      cell.replace(language === "de" ? /\.(?=\d{3})/g : /,(?=\d{3})/g, "");
    const written = cells.map((cell) =>
      /^[\d.,\u2212]+$/.test(cell) ? undefined : ungrouped(cell),
    );
    sheet.csv.forEach((line, index) => {
      if (written[index] !== undefined) expect(line).toBe(written[index]);
    });
  });

  it("shows a minus where it was written, and writes it first in the CSV", async () => {
    const sheet = await exported("de", "Betrag", ["€ -12,00", "1.234,56-", "CHF -62,30", "12,-"]);
    expect(sheet.values).toEqual([-12, -1234.56, -62.3, 12]);
    expect(sheet.formats).toEqual([
      '"€ "0.00;"€ "-0.00',
      "#,##0.00;#,##0.00-",
      '"CHF "0.00;"CHF "-0.00',
      "0.00",
    ]);
    expect(sheet.csv).toEqual(["€ -12,00", "-1234,56", "-62,30", "12,00"]);
  });

  it("keeps identifiers as text", async () => {
    for (const [language, header, cells] of [
      ["de", "PLZ", ["01067", "10115"]],
      ["de", "Matrikelnummer", ["4123456", "4123457"]],
      ["en", "Zip", ["02108", "80202"]],
      ["en", "Phone", ["+4915112345678", "+12025550143"]],
      ["en", "ISBN", ["978-3-16-148410-0", "9783161484100"]],
    ] as const) {
      expect((await exported(language, header, [...cells])).values).toEqual(cells);
    }
  });

  it("lets a chart of a percentage column refer to the table's cells", async () => {
    const workbook = tableWorkbookFromDocument(
      result([
        { type: "heading", level: 2, text: "Anteile" },
        {
          type: "table",
          headers: ["Fach", "Anteil"],
          rows: [
            ["Mathe", "12,5 %"],
            ["Bio", "40 %"],
            ["Chemie", "47,5 %"],
          ],
        },
        {
          type: "code",
          language: "chart",
          text: JSON.stringify({
            type: "bar",
            labels: ["Mathe", "Bio", "Chemie"],
            series: [{ name: "Anteil in %", values: ["12,5 %", "40 %", "47,5 %"] }],
          }),
        },
        { type: "paragraph", text: PROSE.de },
      ]),
    )!;
    const files = unzipSync((await xlsxExport(workbook)).bytes);
    const chart = strFromU8(files["xl/charts/chart1.xml"]!);
    expect(chart).toContain("<c:f>'Anteile'!$B$2:$B$4</c:f>");
    expect([...chart.matchAll(/<c:v>([\d.]+)<\/c:v>/g)].map((match) => match[1])).toEqual([
      "0.125",
      "0.4",
      "0.475",
    ]);
    // Nothing is written beside the table.
    expect(strFromU8(files["xl/worksheets/sheet1.xml"]!)).not.toMatch(/r="[D-Z]1"/);
  });
});
