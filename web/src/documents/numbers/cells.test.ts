import { describe, expect, it } from "vitest";
import type { Language } from "../../i18n/language";
import { readChart } from "../charts/read";
import { readCsv } from "../import/csv";
import type { Cell } from "../model/workbook";
import {
  csvNumberText,
  languageReading,
  mixedNotationWarning,
  readTable,
  type NumberCell,
} from "./cells";

/** A result table's one value column under `header`, each row labelled. */
function tableValues(cells: readonly string[], language: Language, header = "Wert"): Cell[] {
  const rows = [["Posten", header], ...cells.map((cell, index) => [`Zeile ${index + 1}`, cell])];
  return readTable(rows, languageReading(language))
    .cells.slice(1)
    .map((row) => row[1]!);
}

const valueOf = (cell: Cell) => (cell.type === "number" ? cell.value : cell.value);

/** The same column as a chart series in a document of that language. */
function chartValues(
  cells: readonly string[],
  language: Language,
  header = "Wert",
): number[] | undefined {
  const text = JSON.stringify({
    type: "bar",
    labels: cells.map((_, index) => `Zeile ${index + 1}`),
    series: [{ name: header, values: cells }],
  });
  return readChart(text, language)?.series[0]?.values;
}

const DELIMITER = { de: ";", en: "," } as const;

/** The column's number cells as the CSV writer writes them, and what a CSV reader reads back. */
function csvRoundTrip(cells: readonly Cell[], language: Language, header = "Wert") {
  const delimiter = DELIMITER[language];
  const texts = cells.map((cell) => csvNumberText(cell as NumberCell, language));
  const quoted = texts.map((text) => (text.includes(delimiter) ? `"${text}"` : text));
  const book = readCsv(`sep=${delimiter}\n${header}\n${quoted.join("\n")}\n`, "t.csv");
  return { texts, read: book.sheets[0]!.rows.slice(1).map((row) => valueOf(row[0]!)) };
}

// Each notation as a column of a German and an English result: the values the table cells and
// the chart hold, and the CSV text each language's file writes (read back as the same values).
const CASES: {
  notation: string;
  header?: string;
  cells: string[];
  de: { values: number[]; csv: string[] };
  en: { values: number[]; csv: string[] };
}[] = [
  {
    notation: "thousands dots",
    cells: ["12.345", "8.200", "15.000"],
    de: { values: [12_345, 8_200, 15_000], csv: ["12345", "8200", "15000"] },
    en: { values: [12.345, 8.2, 15], csv: ["12.345", "8.200", "15.000"] },
  },
  {
    notation: "one comma",
    cells: ["1,234", "0,5", "2,75"],
    de: { values: [1.234, 0.5, 2.75], csv: ["1,234", "0,5", "2,75"] },
    en: { values: [1.234, 0.5, 2.75], csv: ["1.234", "0.5", "2.75"] },
  },
  {
    notation: "English amounts (unambiguous in German too)",
    cells: ["$1,234.50", "-$3", "$0.99"],
    de: { values: [1234.5, -3, 0.99], csv: ["1234,50", "-3", "0,99"] },
    en: { values: [1234.5, -3, 0.99], csv: ["$1234.50", "-$3", "$0.99"] },
  },
  {
    notation: "German amounts (unambiguous in English too)",
    cells: ["1.234,50 €", "\u221212,00 €", "€ 3"],
    de: { values: [1234.5, -12, 3], csv: ["1234,50 €", "-12,00 €", "€ 3"] },
    en: { values: [1234.5, -12, 3], csv: ["1234.50", "-12.00", "3"] },
  },
  {
    notation: "percentages with signs",
    cells: ["+12,5 %", "\u22123 %", "50 %"],
    de: { values: [0.125, -0.03, 0.5], csv: ["+12,5 %", "-3 %", "50 %"] },
    en: { values: [0.125, -0.03, 0.5], csv: ["+12.5 %", "-3 %", "50 %"] },
  },
  {
    notation: "accounting negatives in a currency column",
    cells: ["($45.00)", "$12.00", "¥500"],
    de: { values: [-45, 12, 500], csv: ["-45,00", "12,00", "500"] },
    en: { values: [-45, 12, 500], csv: ["($45.00)", "$12.00", "500"] },
  },
  {
    notation: "standard errors, every value in parentheses",
    cells: ["(0,23)", "(0,11)", "(1,05)"],
    de: { values: [0.23, 0.11, 1.05], csv: ["0,23", "0,11", "1,05"] },
    en: { values: [0.23, 0.11, 1.05], csv: ["0.23", "0.11", "1.05"] },
  },
  {
    notation: "German decimals beside an unambiguous amount",
    cells: ["1.234,50", "99,90", "12,00"],
    de: { values: [1234.5, 99.9, 12], csv: ["1234,50", "99,90", "12,00"] },
    en: { values: [1234.5, 99.9, 12], csv: ["1234.50", "99.90", "12.00"] },
  },
  {
    notation: "grades with a decimal comma",
    cells: ["1,3", "2,7", "1,0"],
    de: { values: [1.3, 2.7, 1], csv: ["1,3", "2,7", "1,0"] },
    en: { values: [1.3, 2.7, 1], csv: ["1.3", "2.7", "1.0"] },
  },
  {
    notation: "German shares in percent",
    cells: ["35,5 %", "24,5 %", "40 %"],
    de: { values: [0.355, 0.245, 0.4], csv: ["35,5 %", "24,5 %", "40 %"] },
    en: { values: [0.355, 0.245, 0.4], csv: ["35.5 %", "24.5 %", "40 %"] },
  },
  {
    notation: "an expense column all in parentheses (German header)",
    header: "Aufwand",
    cells: ["(1.200)", "(800)", "(5.500)"],
    de: { values: [-1200, -800, -5500], csv: ["(1200)", "(800)", "(5500)"] },
    en: { values: [-1.2, -800, -5.5], csv: ["(1.200)", "(800)", "(5.500)"] },
  },
  {
    notation: "an expense column all in parentheses (English header)",
    header: "Expenses",
    cells: ["(1,200)", "(800)", "(5,500)"],
    de: { values: [-1.2, -800, -5.5], csv: ["(1,200)", "(800)", "(5,500)"] },
    en: { values: [-1200, -800, -5500], csv: ["(1200)", "(800)", "(5500)"] },
  },
  {
    notation: "a balance mixing parentheses and a minus",
    header: "Saldo",
    cells: ["(1.234)", "-20", "500"],
    de: { values: [-1234, -20, 500], csv: ["(1234)", "-20", "500"] },
    en: { values: [-1.234, -20, 500], csv: ["(1.234)", "-20", "500"] },
  },
  {
    notation: "a net income column mixing parentheses and a minus",
    header: "Net income",
    cells: ["(1,234)", "-20", "500"],
    de: { values: [-1.234, -20, 500], csv: ["(1,234)", "-20", "500"] },
    en: { values: [-1234, -20, 500], csv: ["(1234)", "-20", "500"] },
  },
  {
    notation: "blank-grouped amounts (narrow and plain no-break spaces)",
    cells: ["1\u202f234,5", "987,25", "12\u00a0345"],
    de: { values: [1234.5, 987.25, 12_345], csv: ["1234,5", "987,25", "12345"] },
    en: { values: [1234.5, 987.25, 12_345], csv: ["1234.5", "987.25", "12345"] },
  },
  {
    notation: "apostrophe groups with a currency code before the number",
    cells: ["CHF 1'234.50", "CHF 980.00", "CHF 12\u2019000"],
    de: { values: [1234.5, 980, 12_000], csv: ["1234,50", "980,00", "12000"] },
    en: { values: [1234.5, 980, 12_000], csv: ["1234.50", "980.00", "12000"] },
  },
  {
    notation: "Swiss prices with SFr. before or after the amount",
    cells: ["SFr. 12.50", "SFr. 1'250.00", "3.80 SFr."],
    de: { values: [12.5, 1250, 3.8], csv: ["12,50", "1250,00", "3,80"] },
    en: { values: [12.5, 1250, 3.8], csv: ["12.50", "1250.00", "3.80"] },
  },
  {
    notation: "a currency code after the number, as an account",
    cells: ["1.234,50 EUR", "(12,00 EUR)", "3 EUR"],
    de: { values: [1234.5, -12, 3], csv: ["1234,50", "-12,00", "3"] },
    en: { values: [1234.5, -12, 3], csv: ["1234.50", "-12.00", "3"] },
  },
  {
    notation: "a labelled row among plainly signed amounts",
    cells: ["12.000", "(8.500)", "3.500"],
    de: { values: [12_000, -8_500, 3_500], csv: ["12000", "(8500)", "3500"] },
    en: { values: [12, -8.5, 3.5], csv: ["12.000", "(8.500)", "3.500"] },
  },
];

describe("one reading of a cell for tables, charts and CSV", () => {
  describe.each(CASES)("$notation", ({ header, cells, de, en }) => {
    it.each([
      ["de", de],
      ["en", en],
    ] as const)("in a %s result", (language, expected) => {
      const table = tableValues(cells, language, header);
      expect(table.map(valueOf)).toEqual(expected.values);
      // The chart draws exactly the numbers the table's cells hold.
      expect(chartValues(cells, language, header)).toEqual(expected.values);
      const csv = csvRoundTrip(table, language, header);
      expect(csv.texts).toEqual(expected.csv);
      expect(csv.read).toEqual(expected.values);
    });
  });

  it("keeps the text of every parenthesised cell as written", () => {
    const [error, cost] = [
      tableValues(["(0,23)"], "de")[0],
      tableValues(["(8.500)", "1"], "de")[0],
    ];
    expect(error).toMatchObject({ value: 0.23, inParentheses: true, written: "(0,23)" });
    expect(cost).toMatchObject({ value: -8500, parentheses: true, written: "(8.500)" });
  });
});

describe("parentheses read by the table", () => {
  const read = (rows: string[][], column = 1) =>
    readTable(rows, languageReading("de"))
      .cells.slice(1)
      .map((row) => valueOf(row[column]!));

  it.each([
    // An income statement: labelled rows, one cost in parentheses.
    [
      [
        ["Posten", "Betrag"],
        ["Umsatz", "12.000"],
        ["Kosten", "(8.500)"],
        ["Gewinn", "3.500"],
      ],
      [12_000, -8_500, 3_500],
    ],
    // Money named in the header makes an account even where every value is parenthesised.
    [
      [
        ["Posten", "Betrag (€)"],
        ["Miete", "(600)"],
        ["Strom", "(80)"],
      ],
      [-600, -80],
    ],
    // Standard errors on the row under each coefficient, the label cell empty.
    [
      [
        ["Variable", "b"],
        ["Alter", "0,45"],
        ["", "(0,12)"],
        ["Einkommen", "1,20"],
        ["", "(0,30)"],
      ],
      [0.45, 0.12, 1.2, 0.3],
    ],
    // A column that also holds numbers written with a minus.
    [
      [
        ["Variable", "b"],
        ["Alter", "\u22120,45"],
        ["Einkommen", "(0,30)"],
      ],
      [-0.45, 0.3],
    ],
    // Headers that name a statistic.
    [
      [
        ["Variable", "SE"],
        ["Alter", "(0,23)"],
        ["Einkommen", "0,11"],
      ],
      [0.23, 0.11],
    ],
    [
      [
        ["Variable", "Std.-Fehler"],
        ["Alter", "(0,23)"],
        ["Einkommen", "0,11"],
      ],
      [0.23, 0.11],
    ],
    [
      [
        ["Variable", "t"],
        ["Alter", "(2,1)"],
        ["Einkommen", "3,4"],
      ],
      [2.1, 3.4],
    ],
    // Under an account header a standard error on a row with an empty label stays positive.
    [
      [
        ["Variable", "Kosten"],
        ["Alter", "0,45"],
        ["", "(0,12)"],
        ["Miete", "(600)"],
      ],
      [0.45, 0.12, -600],
    ],
    [
      [
        ["Variable", "95 % KI"],
        ["Alter", "(0,2)"],
        ["Einkommen", "0,5"],
      ],
      [0.2, 0.5],
    ],
  ])("%j", (rows, values) => {
    expect(read(rows)).toEqual(values);
  });
});

describe("one notation per column", () => {
  const column = (cells: string[], language: Language) =>
    readTable(
      [["Posten", "Betrag"], ...cells.map((cell, index) => [`Z${index + 1}`, cell])],
      languageReading(language),
    );

  it.each([
    // An English amount makes the ambiguous "1.234" a decimal in a German result …
    [["1,234.50", "1.234"], "de", [1234.5, 1.234]],
    // … and a German one makes "1,234" a decimal in an English result.
    [["1.234,50", "1,234"], "en", [1234.5, 1.234]],
    [["1\u00a0234,5", "1.000"], "en", [1234.5, 1000]],
    [["1'234.50", "1,000"], "de", [1234.5, 1000]],
  ] as const)("%j in a %s result reads %j", (cells, language, values) => {
    const table = column([...cells], language);
    expect(table.cells.slice(1).map((row) => valueOf(row[1]!))).toEqual(values);
    expect(table.mixed).toEqual([]);
  });

  it("names a column whose cells contradict each other, in both languages", () => {
    const table = column(["1.234,50", "2.5", "1.000"], "de");
    // Each unambiguous cell still reads its own way; the ambiguous one as the result writes.
    expect(table.cells.slice(1).map((row) => valueOf(row[1]!))).toEqual([1234.5, 2.5, 1000]);
    expect(table.mixed).toEqual([{ column: 1, header: "Betrag", de: "1.234,50", en: "2.5" }]);
    const warning = mixedNotationWarning(table.mixed[0]!, "Umsatz");
    expect(warning.de).toContain("Die Spalte „Betrag“ im Blatt „Umsatz“");
    expect(warning.de).toContain("„1.234,50“, „2.5“");
    expect(warning.en).toContain("The column “Betrag” of the sheet “Umsatz”");
    expect(mixedNotationWarning({ ...table.mixed[0]!, header: "" }).en).toMatch(/^Column 2 /);
  });

  it("keeps irregular groups, codes that are words and identifiers as text", () => {
    const table = readTable(
      [
        ["Posten", "Wert", "PLZ"],
        ["a", "1 23", "01067"],
        ["b", "12 345'678", "10115"],
        ["c", "1234 567", "80331"],
        ["d", "12 EURO", "20095"],
      ],
      languageReading("de"),
    );
    expect(table.cells.slice(1).map((row) => row.slice(1).map((cell) => cell.type))).toEqual([
      ["text", "text"],
      ["text", "text"],
      ["text", "text"],
      ["text", "text"],
    ]);
  });
});

describe("dates and times in a column", () => {
  const column = (cells: Cell[][], index: number) => cells.slice(1).map((row) => row[index]!.type);
  it.each([
    ["clock times with a leading zero", ["Beginn", "08:15", "09:45", "14:00"], "number"],
    ["laps", ["Runde", "04:05", "03:58", "04:12"], "number"],
    ["a logger's seconds", ["Zeit", "09:30:15", "09:30:45", "09:31:15"], "number"],
    ["German dates", ["Datum", "01.12.2026", "02.12.2026", "03.12.2026"], "date"],
    ["dates under an identifier header", ["Nr.", "01.12.2026", "02.12.2026", "03.12.2026"], "date"],
    ["times under an identifier header", ["ID", "08:15", "09:45", "10:00"], "number"],
    // Real codes keep their zeros.
    ["postal codes", ["PLZ", "01067", "10115", "80331"], "text"],
    ["codes among times", ["Code", "08:15", "0815", "09:45"], "text"],
  ])("%s", (_name, texts, type) => {
    const rows = texts.map((text, index) => (index === 0 ? ["Name", text] : [`R${index}`, text]));
    const { cells } = readTable(rows, languageReading("de"));
    const types = column(cells, 1);
    if (type === "text") expect(types).toContain("text");
    else expect(types).toEqual(texts.slice(1).map(() => type));
  });

  it("reads an English table's AM/PM times and slashed dates, a German one's dotted dates", () => {
    const english = readTable(
      [
        ["Date", "Start", "Lap"],
        ["12/01/2026", "7:05 PM", "1:05:30 h"],
        ["12/02/2026", "08:15 AM", "0:58:10 h"],
      ],
      languageReading("en"),
    );
    expect(english.cells[1]).toMatchObject([
      { type: "date", value: "2026-12-01T00:00:00.000Z", written: "12/01/2026" },
      { type: "number", time: "[$-409]h:mm AM/PM", written: "7:05 PM" },
      { type: "number", time: '[h]:mm:ss" h"', written: "1:05:30 h" },
    ]);
    const german = readTable(
      [
        ["Datum", "Betrag", "Note"],
        ["1.12.26", "€ -12,00", "1,0"],
        ["2.12.26", "SFr. 12.50", "2,3"],
      ],
      languageReading("de"),
    );
    expect(german.cells[1]).toMatchObject([
      { type: "date", value: "2026-12-01T00:00:00.000Z", format: "d.mm.yy" },
      { type: "number", value: -12, prefix: "€ " },
      { type: "number", value: 1, decimals: 1 },
    ]);
  });
});
