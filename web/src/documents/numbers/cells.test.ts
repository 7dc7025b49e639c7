import { describe, expect, it } from "vitest";
import type { Language } from "../../i18n/language";
import { readChart } from "../charts/read";
import { readCsv } from "../import/csv";
import type { Cell } from "../model/workbook";
import { csvNumberText, languageReading, typeRows, type NumberCell } from "./cells";

/** A result table's one value column under `header`, each row labelled. */
function tableValues(cells: readonly string[], language: Language, header = "Wert"): Cell[] {
  const rows = [["Posten", header], ...cells.map((cell, index) => [`Zeile ${index + 1}`, cell])];
  return typeRows(rows, languageReading(language))
    .slice(1)
    .map((row) => row[1]!);
}

const valueOf = (cell: Cell) => (cell.type === "number" ? cell.value : cell.value);

/** The same column as a chart series in a document of that language. */
function chartValues(cells: readonly string[], language: Language): number[] | undefined {
  const text = JSON.stringify({
    type: "bar",
    labels: cells.map((_, index) => `Zeile ${index + 1}`),
    series: [{ name: "Wert", values: cells }],
  });
  return readChart(text, language)?.series[0]?.values;
}

const DELIMITER = { de: ";", en: "," } as const;

/** The column's number cells as the CSV writer writes them, and what a CSV reader reads back. */
function csvRoundTrip(cells: readonly Cell[], language: Language) {
  const delimiter = DELIMITER[language];
  const texts = cells.map((cell) => csvNumberText(cell as NumberCell, delimiter));
  const quoted = texts.map((text) => (text.includes(delimiter) ? `"${text}"` : text));
  const book = readCsv(`sep=${delimiter}\nWert\n${quoted.join("\n")}\n`, "t.csv");
  return { texts, read: book.sheets[0]!.rows.slice(1).map((row) => valueOf(row[0]!)) };
}

// Each notation as a column of a German and an English result: the values the table cells and
// the chart hold, and the CSV text each language's file writes (read back as the same values).
const CASES: {
  notation: string;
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
    en: { values: [1234.5, -3, 0.99], csv: ["$1,234.50", "-$3", "$0.99"] },
  },
  {
    notation: "German amounts (unambiguous in English too)",
    cells: ["1.234,50 €", "\u221212,00 €", "€ 3"],
    de: { values: [1234.5, -12, 3], csv: ["1.234,50 €", "-12,00 €", "€ 3"] },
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
    notation: "a labelled row among plainly signed amounts",
    cells: ["12.000", "(8.500)", "3.500"],
    de: { values: [12_000, -8_500, 3_500], csv: ["12000", "(8.500)", "3500"] },
    en: { values: [12, -8.5, 3.5], csv: ["12.000", "(8.500)", "3.500"] },
  },
];

describe("one reading of a cell for tables, charts and CSV", () => {
  describe.each(CASES)("$notation", ({ cells, de, en }) => {
    it.each([
      ["de", de],
      ["en", en],
    ] as const)("in a %s result", (language, expected) => {
      const table = tableValues(cells, language);
      expect(table.map(valueOf)).toEqual(expected.values);
      // The chart draws exactly the numbers the table's cells hold.
      expect(chartValues(cells, language)).toEqual(expected.values);
      const csv = csvRoundTrip(table, language);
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
    typeRows(rows, languageReading("de"))
      .slice(1)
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
