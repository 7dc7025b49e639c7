import { describe, expect, it } from "vitest";
import type { Language } from "../../i18n/language";
import { readCsv } from "../import/csv";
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

describe("a CSV in the notation of its source or of the student's language", () => {
  const values = (book: Workbook) =>
    book.sheets[0]!.rows.map((row) => row.map((cell) => (cell.type === "empty" ? "" : cell.value)));
  const lines = (file: { bytes: Uint8Array }) => csvText(file).slice(1).split("\r\n").slice(0, -1);

  // Each source read in an interface language, written again, and read again in that language.
  it.each<[string, string, Language, string, (string | number)[][], string[]]>([
    [
      "a German tab file",
      "Posten\tBetrag\tAnteil\r\nMiete\t1.234,56\t12,5 %\r\nBuch\t1,3\t40 %\r\n",
      "en",
      "de",
      [
        ["Miete", 1234.56, 0.125],
        ["Buch", 1.3, 0.4],
      ],
      ["Miete\t1234,56\t12,5 %", "Buch\t1,3\t40 %"],
    ],
    [
      "an English tab file",
      "Item\tAmount\r\nRent\t1,234.56\r\nFee\t1.5\r\n",
      "de",
      "en",
      [
        ["Rent", 1234.56],
        ["Fee", 1.5],
      ],
      ["Rent\t1234.56", "Fee\t1.5"],
    ],
    [
      "a tab file of thousands only, in a German interface",
      "Posten\tBetrag\r\nA\t1.234\r\nB\t2.500\r\n",
      "de",
      "de",
      [
        ["A", 1234],
        ["B", 2500],
      ],
      ["A\t1234", "B\t2500"],
    ],
    [
      "the same tab file in an English interface",
      "Posten\tBetrag\r\nA\t1.234\r\nB\t2.500\r\n",
      "en",
      "en",
      [
        ["A", 1.234],
        ["B", 2.5],
      ],
      ["A\t1.234", "B\t2.500"],
    ],
    [
      "a comma file with quoted German decimals",
      'Posten,Betrag\r\nMiete,"1.234,50"\r\nBuch,"99,90"\r\n',
      "en",
      "de",
      [
        ["Miete", 1234.5],
        ["Buch", 99.9],
      ],
      ['Miete,"1234,50"', 'Buch,"99,90"'],
    ],
    [
      "a semicolon file in an English interface",
      "Posten;Betrag\r\nA;1.234,5\r\nB;-3 €\r\n",
      "en",
      "de",
      [
        ["A", 1234.5],
        ["B", -3],
      ],
      ["A;1234,5", "B;-3 €"],
    ],
    [
      "an English payment export in a German interface",
      'Item,Gross,Fee\r\nBook,"1,234.56",-0.35\r\nPen,3.00,-0.10\r\n',
      "de",
      "en",
      [
        ["Book", 1234.56, -0.35],
        ["Pen", 3, -0.1],
      ],
      ["Book,1234.56,-0.35", "Pen,3.00,-0.10"],
    ],
    [
      "a comma file with a blank after each delimiter",
      'Name, Amount, Share\r\nRent, 1200.50, 12.5 %\r\nFood, "1,300", 7.5 %\r\n',
      "de",
      "en",
      [
        ["Rent", 1200.5, 0.125],
        ["Food", 1300, 0.075],
      ],
      ["Rent,1200.50,12.5 %", "Food,1300,7.5 %"],
    ],
    [
      "signs where a bank and a budget write them",
      "Posten;Betrag\r\nA;1.234,56-\r\nB;€ -12,00\r\nC;CHF -62.30\r\nD;12,-\r\n",
      "de",
      "de",
      [
        ["A", -1234.56],
        ["B", -12],
        ["C", -62.3],
        ["D", 12],
      ],
      ["A;-1234,56", "B;€ -12,00", "C;-62,30", "D;12,00"],
    ],
  ])("%s (%s interface) is written in %s", (_, source, language, notation, read, written) => {
    inLanguage(language, () => {
      const book = readCsv(source, "quelle.csv");
      expect(book.notation).toBe(notation);
      expect(values(book).slice(1)).toEqual(read);
      const file = csvExport(book);
      expect(lines(file).slice(1)).toEqual(written);
      // Read again, the file holds the same numbers.
      const again = readCsv(csvText(file).slice(1), "again.csv");
      expect(values(again)).toEqual(values(book));
      expect(again.notation).toBe(notation);
    });
  });

  // A spreadsheet's numbers as they came from its formats, or a result's: the delimiter and
  // notation of the student's language; every number of a column in one form, no groups.
  const percent: Cell = { type: "number", value: 0.125, decimals: 1, percent: true, suffix: "%" };
  const franc: Cell = { type: "number", value: 1234.5, decimals: 2, grouped: true, prefix: "CHF " };
  const euro: Cell = { type: "number", value: -12.5, decimals: 2, suffix: " €" };
  const dollar: Cell = { type: "number", value: 2000, decimals: 2, grouped: true, prefix: "$" };
  const written = (text: string, value: number, extra: object = {}): Cell => ({
    type: "number",
    value,
    grouped: true,
    written: text,
    ...extra,
  });
  it.each<[Language, string[]]>([
    [
      "de",
      [
        "Anteil;Betrag;Saldo;Preis;Kosten",
        "12,5%;1234,50;-12,50 €;2000,00;(1200)",
        "0,5;3;1500;;(800)",
      ],
    ],
    [
      "en",
      [
        "Anteil,Betrag,Saldo,Preis,Kosten",
        "12.5%,1234.50,-12.50,$2000.00,(1200)",
        "0.5,3,1500,,(800)",
      ],
    ],
  ])("a spreadsheet in a %s interface", (language, expected) => {
    const rows: Cell[][] = [
      ["Anteil", "Betrag", "Saldo", "Preis", "Kosten"].map(text),
      [
        percent,
        franc,
        euro,
        dollar,
        written(language === "de" ? "(1.200)" : "(1,200)", -1200, { parentheses: true }),
      ],
      [
        number(0.5),
        number(3),
        written(language === "de" ? "1.500" : "1,500", 1500),
        { type: "empty", value: null },
        { type: "number", value: -800, parentheses: true, written: "(800)" },
      ],
    ];
    const file = inLanguage(language, () => csvExport(workbook(rows)));
    expect(lines(file)).toEqual(expected);
  });
});
