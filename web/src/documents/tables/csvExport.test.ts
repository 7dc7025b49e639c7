import { describe, expect, it } from "vitest";
import type { Cell, Workbook } from "../model/workbook";
import { inLanguage } from "../testing/language";
import { csvExport } from "./csvExport";

const text = (value: string): Cell => ({ type: "text", value });
const number = (value: number): Cell => ({ type: "number", value });

function workbook(rows: Cell[][], extra: Partial<Workbook> = {}): Workbook {
  return {
    id: "6a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d",
    name: "Daten.xlsx",
    sheets: [{ name: "Tabelle 1", rows }],
    warnings: [],
    ...extra,
  } as Workbook;
}

const csvText = (file: { bytes: Uint8Array }) =>
  new TextDecoder("utf-8", { ignoreBOM: true }).decode(file.bytes);

describe("csvExport", () => {
  it.each<[string, Cell[][], string | undefined, string]>([
    ["a formula text is protected", [[text("=SUM(A1)")]], ";", "\ufeff'=SUM(A1)\r\n"],
    [
      "a number gets the decimal comma with ;",
      [[number(3.5), text("a;b")]],
      ";",
      '\ufeff3,5;"a;b"\r\n',
    ],
    ["a number keeps its point with ,", [[number(3.5), text("a;b")]], ",", "\ufeff3.5,a;b\r\n"],
    [
      "quotes and line breaks are quoted",
      [[text('Er sagte "ja"\nund ging')]],
      ";",
      '\ufeff"Er sagte ""ja""\nund ging"\r\n',
    ],
    [
      "a formula whose stored result is text starting with = is protected",
      [
        [
          {
            type: "formula",
            formula: 'HYPERLINK("x")',
            value: 'HYPERLINK("x")',
            cached: { type: "text", value: '=HYPERLINK("http://evil")' },
          },
        ],
      ],
      ",",
      '\ufeff"\'=HYPERLINK(""http://evil"")"\r\n',
    ],
    [
      "a formula without stored result is protected",
      [[{ type: "formula", formula: "A1+1", value: "A1+1" }]],
      ",",
      "\ufeff'=A1+1 (no stored value)\r\n",
    ],
    [
      "a formula with a stored number is a number",
      [[{ type: "formula", formula: "1/2", value: "1/2", cached: { type: "number", value: 0.5 } }]],
      ";",
      "\ufeff0,5\r\n",
    ],
  ])("%s", (_, rows, delimiter, expected) => {
    const file = inLanguage("en", () =>
      csvExport(workbook(rows), delimiter === undefined ? {} : { delimiter }),
    );
    expect(csvText(file)).toBe(expected);
  });

  it.each<[string, boolean]>([
    // text cell, protected
    ["-3 %", false],
    ["-3%", false],
    ["-$3", false],
    ["-1,234.5", false],
    ["+1.234,50 €", false],
    ["- 3 ‰", false],
    ["  -12", false],
    ["+49 151 1234567", false],
    ["-", false],
    ["-3%+A1", true],
    ["-A1", true],
    ["+SUM(1)", true],
    ["-1e3", true],
    ["=1", true],
    ["@x", true],
    ["\t-3", true],
  ])("guards the text %j: %s", (cell, guarded) => {
    const file = inLanguage("en", () => csvExport(workbook([[text(cell)]]), { delimiter: ";" }));
    expect(csvText(file)).toBe(`\ufeff${guarded ? "'" : ""}${cell}\r\n`);
    expect(file.warnings !== undefined).toBe(guarded);
  });

  it("names the file, counts the protected cells and names the only sheet written", () => {
    const book = workbook([[text("+1"), text("-2")]], {
      sheets: [
        { name: "Umsatz", rows: [[text("+A1"), text("@x"), text("+49 151 1234567"), text("-")]] },
        { name: "Kosten", rows: [[number(1)]] },
      ],
    });
    const file = inLanguage("en", () => csvExport(book));
    expect(file.name).toBe("Daten-Umsatz.csv");
    expect(file.mime).toBe("text/csv;charset=utf-8");
    expect(file.warnings).toEqual([
      "The CSV contains only the sheet “Umsatz”.",
      "2 text cells were protected so they cannot run as spreadsheet formulas.",
    ]);
    expect(() => inLanguage("en", () => csvExport(book, { sheetIndex: 5 }))).toThrow(
      "This sheet does not exist.",
    );
  });
});
