import fc from "fast-check";
import { describe, expect, it } from "vitest";
import type { Workbook } from "../model/workbook";
import { inLanguage } from "../testing/language";
import { detectDelimiter, readCsv, splitCsv, typeCsvValue, type CsvDelimiter } from "./csv";
import { ImportError } from "./errors";
import { cellText, tableContextText } from "./tableText";
import { checkWorkbook } from "./workbookCheck";

function message(action: () => unknown): string {
  return inLanguage("en", () => {
    try {
      action();
    } catch (error) {
      if (error instanceof ImportError) return error.message;
      throw error;
    }
    return "accepted";
  });
}

describe("CSV value typing", () => {
  const cases: [string, CsvDelimiter, unknown][] = [
    ["", ",", { type: "empty", value: null }],
    ["TRUE", ",", { type: "boolean", value: true }],
    ["false", ",", { type: "boolean", value: false }],
    ["007", ",", { type: "text", value: "007" }],
    ["0", ",", { type: "number", value: 0 }],
    ["-0.5", ",", { type: "number", value: -0.5, decimals: 1 }],
    ["1e3", ",", { type: "number", value: 1000, scientific: true }],
    ["1,5", ";", { type: "number", value: 1.5, decimals: 1 }],
    ["1,5", ",", { type: "text", value: "1,5" }],
    ["1.000,5", ",", { type: "text", value: "1.000,5" }],
    // A ";" file is German: dots group thousands, as the export writes them.
    ["1.000,5", ";", { type: "number", value: 1000.5, decimals: 1, grouped: true }],
    ["1.000", ";", { type: "number", value: 1000, grouped: true }],
    ["1.798", ";", { type: "number", value: 1798, grouped: true }],
    ["1.234.567", ";", { type: "number", value: 1_234_567, grouped: true }],
    ["1.798", ",", { type: "number", value: 1.798, decimals: 3 }],
    ["1.5", ";", { type: "number", value: 1.5, decimals: 1 }],
    ["1.2345", ";", { type: "number", value: 1.2345, decimals: 4 }],
    ["0,0001", ";", { type: "number", value: 0.0001, decimals: 4 }],
    ["1,602E-19", ";", { type: "number", value: 1.602e-19, decimals: 3, scientific: true }],
    // A leading "+" is written on purpose: phone numbers, differences.
    ["+4915112345678", ",", { type: "text", value: "+4915112345678" }],
    ["+1", ";", { type: "text", value: "+1" }],
    ["123456789012345", ",", { type: "number", value: 123456789012345 }],
    ["1234567890123456", ",", { type: "text", value: "1234567890123456" }],
    ["1e999", ",", { type: "text", value: "1e999" }],
    [" 1", ",", { type: "text", value: " 1" }],
    ["2024-02-29", ",", { type: "date", value: "2024-02-29T00:00:00.000Z" }],
    ["2024-02-30", ",", { type: "text", value: "2024-02-30" }],
    ["2024-05-01T12:30:00Z", ",", { type: "date", value: "2024-05-01T12:30:00.000Z" }],
    ["2024-05-01T12:30:00.25Z", ",", { type: "date", value: "2024-05-01T12:30:00.250Z" }],
    // Without "Z" the moment would depend on the reader's time zone: it stays text.
    ["2024-05-01T12:30:00", ",", { type: "text", value: "2024-05-01T12:30:00" }],
    ["2024-05-01T24:00:00Z", ",", { type: "text", value: "2024-05-01T24:00:00Z" }],
  ];
  it.each(cases)("types %j (delimiter %j)", (text, delimiter, expected) => {
    expect(typeCsvValue(text, delimiter)).toEqual(expected);
  });
});

describe("CSV reading", () => {
  it("votes on the delimiter outside quotes, commas winning ties", () => {
    expect(detectDelimiter("a;b;c\n1;1,5;2")).toBe(";");
    expect(detectDelimiter('"a;b;c",d')).toBe(",");
    expect(detectDelimiter("a\tb;c,d")).toBe(",");
    expect(detectDelimiter("a\tb\tc")).toBe("\t");
  });

  it("reads semicolon rows with a decimal comma", () => {
    const book = readCsv("Name;Wert;Datum\nA;1,5;2024-01-02\n", "werte.csv");
    expect(book.delimiter).toBe(";");
    expect(book.sheets[0]!.rows[1]![1]).toEqual({ type: "number", value: 1.5, decimals: 1 });
  });

  it("reads a German file that mixes thousands dots and decimal commas consistently", () => {
    const book = readCsv("Posten;Betrag\nMiete;1.000\nStrom;1.798\nBrot;1,99\n", "k.csv");
    expect(book.sheets[0]!.rows.slice(1).map((row) => row[1]!.value)).toEqual([1000, 1798, 1.99]);
  });

  it("keeps columns of same-length digit strings as text: postcodes, student numbers", () => {
    const rows = (text: string) => readCsv(text, "a.csv").sheets[0]!.rows.slice(1);
    expect(rows("Ort,PLZ,Punkte\nBerlin,10115,12\nMünchen,80331,15\n")).toEqual([
      [
        { type: "text", value: "Berlin" },
        { type: "text", value: "10115" },
        { type: "number", value: 12 },
      ],
      [
        { type: "text", value: "München" },
        { type: "text", value: "80331" },
        { type: "number", value: 15 },
      ],
    ]);
    // Lengths that differ, or short ones, are quantities.
    expect(rows("Einwohner\n10115\n803310\n").map((row) => row[0]!.type)).toEqual([
      "number",
      "number",
    ]);
    expect(rows("ISBN\n9783161484100\n").map((row) => row[0]!.type)).toEqual(["text"]);
    expect(rows("Jahr\n2024\n2025\n").map((row) => row[0]!.type)).toEqual(["number", "number"]);
  });

  it("reads quotes, line ends and short rows", () => {
    expect(splitCsv('a,"b ""x"", c\nd"\r\ne\rf,g', ",")).toEqual([
      ["a", 'b "x", c\nd'],
      ["e", ""],
      ["f", "g"],
    ]);
    expect(splitCsv("", ",")).toEqual([[""]]);
    expect(splitCsv("a\n", ",")).toEqual([["a"]]);
    expect(splitCsv('""', ",")).toEqual([[""]]);
  });

  const refusals: [string, string, string][] = [
    [
      "a quote inside an unquoted cell",
      'ab"c",d',
      "The CSV file contains misplaced quotation marks.",
    ],
    ["text after a closing quote", '"ab"c,d', "A delimiter is missing after a quoted CSV cell."],
    ["an unclosed quote", 'a,"bc', "A quoted CSV cell is not closed."],
    [
      "101 columns",
      Array(101).fill("x").join(","),
      "The table exceeds the local cell or column limit.",
    ],
    ["10,001 rows", "x\n".repeat(10_001), "The table exceeds 10,000 rows."],
    [
      "more than 200,000 cells",
      `${Array(100).fill("x").join(",")}\n`.repeat(2_001),
      "The table exceeds the local cell or column limit.",
    ],
  ];
  it.each(refusals)("refuses %s", (_, text, expected) => {
    expect(message(() => readCsv(text, "a.csv"))).toBe(expected);
  });

  it("accepts exactly 10,000 rows and 100 columns", () => {
    expect(message(() => readCsv("x\n".repeat(10_000), "a.csv"))).toBe("accepted");
    expect(message(() => readCsv(Array(100).fill("x").join(","), "a.csv"))).toBe("accepted");
  });

  it("ends any text with a checked workbook or an ImportError", () => {
    const alphabet = fc.constantFrom("a", "1", ",", ";", "\t", '"', "\n", "\r", " ", "-", "e", ".");
    fc.assert(
      fc.property(fc.array(alphabet, { maxLength: 300 }), (chars) => {
        try {
          const book = readCsv(chars.join(""), "a.csv");
          const rows = book.sheets[0]!.rows;
          expect(new Set(rows.map((row) => row.length)).size).toBe(1);
          checkWorkbook(book);
        } catch (error) {
          expect(error).toBeInstanceOf(ImportError);
        }
      }),
      { numRuns: 500 },
    );
  });
});

function book(sheets: Workbook["sheets"], warnings: string[] = []): Workbook {
  return { id: crypto.randomUUID(), name: "Noten.xlsx", sheets, warnings };
}

describe("table text and the workbook check", () => {
  it("writes a formula without a stored value as the formula", () => {
    const formula = { type: "formula", formula: "SUM(A1:A2)", value: "SUM(A1:A2)" } as const;
    expect(inLanguage("en", () => cellText(formula))).toBe("=SUM(A1:A2) (no stored value)");
    expect(inLanguage("de", () => cellText(formula))).toBe("=SUM(A1:A2) (kein gespeicherter Wert)");
    expect(cellText({ ...formula, cached: { type: "number", value: 3 } })).toBe("3");
  });

  it("renders the context in both languages with singular and plural counts", () => {
    const workbook = book([
      {
        name: "Daten",
        hidden: true,
        rows: [
          [
            { type: "boolean", value: true },
            { type: "text", value: "x" },
          ],
        ],
      },
    ]);
    expect(inLanguage("en", () => tableContextText(workbook))).toBe(
      "Noten.xlsx: 1 sheet.\n\nSheet “Daten” (hidden): 1 row, 2 columns.\n1: TRUE | x",
    );
    expect(inLanguage("de", () => tableContextText(workbook))).toBe(
      "Noten.xlsx: 1 Tabellenblatt/Tabellenblätter.\n\nBlatt „Daten“ (ausgeblendet): 1 Zeilen, 2 Spalten.\n1: TRUE | x",
    );
  });

  it("refuses a context over 200,000 characters", () => {
    const long = { type: "text", value: "x".repeat(30_000) } as const;
    const workbook = book([{ name: "A", rows: Array(7).fill([long]) }]);
    expect(message(() => tableContextText(workbook))).toBe(
      "The table context exceeds 200,000 characters. Please import smaller sheets.",
    );
  });

  const empty = [[{ type: "empty", value: null }]] as Workbook["sheets"][number]["rows"];
  const checks: [string, Workbook, string][] = [
    [
      "sheets named Data and DATA",
      book([
        { name: "Data", rows: empty },
        { name: "DATA", rows: empty },
      ]),
      "The sheet names are invalid or duplicated.",
    ],
    [
      "a sheet name with a slash",
      book([{ name: "a/b", rows: empty }]),
      "The sheet names are invalid or duplicated.",
    ],
    ["no sheet", book([]), "Invalid number of sheets."],
    [
      "an infinite number",
      book([{ name: "A", rows: [[{ type: "number", value: Infinity }]] }]),
      "Tables may only contain finite numbers.",
    ],
    [
      "an invalid date",
      book([{ name: "A", rows: [[{ type: "date", value: "2024-13-45" }]] }]),
      "A table cell contains an invalid date.",
    ],
    [
      "a cell over the Excel text limit",
      book([{ name: "A", rows: [[{ type: "text", value: "x".repeat(32_768) }]] }]),
      "A table cell exceeds the Excel text limit.",
    ],
  ];
  it.each(checks)("refuses %s", (_, workbook, expected) => {
    expect(message(() => checkWorkbook(workbook))).toBe(expected);
  });
});
