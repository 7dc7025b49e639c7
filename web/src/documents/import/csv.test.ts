import fc from "fast-check";
import { describe, expect, it } from "vitest";
import type { Workbook } from "../model/workbook";
import { inLanguage } from "../testing/language";
import {
  detectDelimiter,
  identifierColumns,
  readCsv,
  splitCsv,
  typeCsvValue,
  type CsvDelimiter,
} from "./csv";
import { ImportError } from "./errors";
import { cellText, tableContextText, tableScope } from "./tableText";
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
    // A comma that cannot group thousands is a decimal comma, whatever the delimiter.
    ["1,5", ",", { type: "number", value: 1.5, decimals: 1 }],
    // Both marks can be read one way only, whatever the delimiter says.
    ["1.000,5", ",", { type: "number", value: 1000.5, decimals: 1, grouped: true }],
    // A ";" file is German: dots group thousands, as the export writes them.
    ["1.000,5", ";", { type: "number", value: 1000.5, decimals: 1, grouped: true }],
    ["1.000", ";", { type: "number", value: 1000, grouped: true }],
    ["1.798", ";", { type: "number", value: 1798, grouped: true }],
    ["1.234.567", ";", { type: "number", value: 1_234_567, grouped: true }],
    ["1.798", ",", { type: "number", value: 1.798, decimals: 3 }],
    // A "," file is English: a quoted "35,000" groups thousands.
    ["35,000", ",", { type: "number", value: 35_000, grouped: true }],
    ["1,234.50", ",", { type: "number", value: 1234.5, decimals: 2, grouped: true }],
    ["-1,234,567", ",", { type: "number", value: -1_234_567, grouped: true }],
    ["0,125", ",", { type: "number", value: 0.125, decimals: 3 }],
    ["1,234.50", ";", { type: "number", value: 1234.5, decimals: 2, grouped: true }],
    // The typographic minus is a minus.
    ["\u22123,2", ";", { type: "number", value: -3.2, decimals: 1 }],
    ["\u22121,234.5", ",", { type: "number", value: -1234.5, decimals: 1, grouped: true }],
    ["\u2212", ";", { type: "text", value: "\u2212" }],
    ["0.125", ";", { type: "number", value: 0.125, decimals: 3 }],
    ["1.5", ";", { type: "number", value: 1.5, decimals: 1 }],
    ["1.2345", ";", { type: "number", value: 1.2345, decimals: 4 }],
    ["0,0001", ";", { type: "number", value: 0.0001, decimals: 4 }],
    ["1,602E-19", ";", { type: "number", value: 1.602e-19, decimals: 3, scientific: true }],
    // A phone number's "+" is no sign; a change's "+" is, and it is kept.
    ["+4915112345678", ",", { type: "text", value: "+4915112345678" }],
    ["+1234567", ";", { type: "text", value: "+1234567" }],
    ["+49 151 123", ";", { type: "text", value: "+49 151 123" }],
    ["+1", ";", { type: "number", value: 1, plus: true, written: "+1" }],
    ["123456789012345", ",", { type: "number", value: 123456789012345 }],
    ["1234567890123456", ",", { type: "text", value: "1234567890123456" }],
    ["1e999", ",", { type: "text", value: "1e999" }],
    // Blanks after a delimiter ("Rent, 1200.50") are no part of a value; a text keeps them.
    [" 1", ",", { type: "number", value: 1 }],
    [" 1200.50 ", ",", { type: "number", value: 1200.5, decimals: 2 }],
    [
      " 2024-02-29",
      ",",
      { type: "date", value: "2024-02-29T00:00:00.000Z", written: "2024-02-29" },
    ],
    [" Amount", ",", { type: "text", value: " Amount" }],
    [" n. b.", ";", { type: "text", value: " n. b." }],
    ["  ", ";", { type: "text", value: "  " }],
    ["2024-02-29", ",", { type: "date", value: "2024-02-29T00:00:00.000Z", written: "2024-02-29" }],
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

  // Numbers written with a sign or symbol: the value, and what shows them as written.
  const shaped: [string, CsvDelimiter, unknown][] = [
    ["+1,5", ";", { value: 1.5, decimals: 1, plus: true }],
    ["+1.234,5", ";", { value: 1234.5, decimals: 1, grouped: true, plus: true }],
    ["+2.5", ",", { value: 2.5, decimals: 1, plus: true }],
    ["(1.234)", ";", { value: -1234, grouped: true, parentheses: true }],
    ["(20)", ",", { value: -20, parentheses: true }],
    ["(0,5)", ";", { value: -0.5, decimals: 1, parentheses: true }],
    ["12,5 %", ";", { value: 0.125, decimals: 1, percent: true, suffix: " %" }],
    ["40 %", ";", { value: 0.4, percent: true, suffix: " %" }],
    ["-3%", ",", { value: -0.03, percent: true, suffix: "%" }],
    ["12.3%", ",", { value: 0.123, decimals: 1, percent: true, suffix: "%" }],
    ["+5 %", ";", { value: 0.05, plus: true, percent: true, suffix: " %" }],
    ["1.234,50 €", ";", { value: 1234.5, decimals: 2, grouped: true, suffix: " €" }],
    ["\u22123 €", ";", { value: -3, suffix: " €" }],
    ["€ 12", ";", { value: 12, prefix: "€ " }],
    ["$1,234.50", ",", { value: 1234.5, decimals: 2, grouped: true, prefix: "$" }],
    ["-$3", ",", { value: -3, prefix: "$" }],
    ["£0.99", ",", { value: 0.99, decimals: 2, prefix: "£" }],
    // A minus after the currency sign, and a bank's minus after an amount with cents.
    ["$-3.00", ",", { value: -3, decimals: 2, prefix: "$" }],
    ["€ -12,00", ";", { value: -12, decimals: 2, prefix: "€ " }],
    ["€ \u221212", ";", { value: -12, prefix: "€ " }],
    ["CHF -62.30", ",", { value: -62.3, decimals: 2, prefix: "CHF " }],
    ["EUR -12,00", ";", { value: -12, decimals: 2, prefix: "EUR " }],
    ["USD -5.00", ",", { value: -5, decimals: 2, prefix: "USD " }],
    ["1.234,56-", ";", { value: -1234.56, decimals: 2, grouped: true }],
    ["12,00-", ";", { value: -12, decimals: 2 }],
    ["1,234.56\u2212", ",", { value: -1234.56, decimals: 2, grouped: true }],
    // A whole amount with a dash for its cents.
    ["12,-", ";", { value: 12, decimals: 2 }],
    ["12,\u2013", ";", { value: 12, decimals: 2 }],
    ["1.234,-", ";", { value: 1234, decimals: 2, grouped: true }],
    ["Fr. 12.\u2013", ",", { value: 12, decimals: 2, prefix: "Fr. " }],
    ["1'234.-", ",", { value: 1234, decimals: 2, grouped: true }],
    ["€ 5,-", ";", { value: 5, decimals: 2, prefix: "€ " }],
  ];
  it.each(shaped)(
    "types %j (delimiter %j) as a number shown as written",
    (text, delimiter, fields) => {
      expect(typeCsvValue(text, delimiter)).toEqual({
        type: "number",
        ...(fields as object),
        written: text,
      });
    },
  );

  it.each([
    ["(a)", ";"],
    ["(-3)", ";"],
    ["+-3", ";"],
    ["++3", ";"],
    ["$--3", ","],
    ["€ - 12", ";"],
    ["-€ -12", ";"],
    // A dash after a whole number or a year is no minus: a grade, an open range.
    ["2-", ";"],
    ["2019-", ";"],
    ["1.234-", ";"],
    ["12,5-", ";"],
    ["12-15", ";"],
    ["(12,00-)", ";"],
    ["1.234.-", ";"],
    ["12.-.-", ","],
    // "Fr." before a plain number may be a weekday.
    ["Fr. 12", ";"],
    ["Fr. 12.03", ","],
    ["n. b.", ";"],
    ["12 €€", ";"],
    ["$12 %", ","],
    ["1e3 €", ","],
    ["(1)(2)", ","],
    ["+", ";"],
    ["%", ";"],
  ] as const)("keeps %j (delimiter %j) as text", (text, delimiter) => {
    expect(typeCsvValue(text, delimiter)).toEqual({ type: "text", value: text });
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

  it("takes the delimiter a first line sep= names, and that line is no data", () => {
    const book = readCsv("sep=;\r\nMatrikelnummer;Name;Note\r\n0123456;Ada;1,3\r\n", "n.csv");
    expect(book.delimiter).toBe(";");
    expect(book.sheets[0]!.rows).toEqual([
      [
        { type: "text", value: "Matrikelnummer" },
        { type: "text", value: "Name" },
        { type: "text", value: "Note" },
      ],
      [
        { type: "text", value: "0123456" },
        { type: "text", value: "Ada" },
        { type: "number", value: 1.3, decimals: 1 },
      ],
    ]);
    expect(readCsv("\ufeffSEP=,\na;b,c\n", "c.csv").sheets[0]!.rows[0]).toHaveLength(2);
    expect(message(() => readCsv("sep=|\na|b\n", "p.csv"))).toBe(
      "The first line “sep=” names no delimiter Tavro reads (comma, semicolon or tab).",
    );
  });

  it("reads a German file that mixes thousands dots and decimal commas consistently", () => {
    const book = readCsv("Posten;Betrag\nMiete;1.000\nStrom;1.798\nBrot;1,99\n", "k.csv");
    expect(book.sheets[0]!.rows.slice(1).map((row) => row[1]!.value)).toEqual([1000, 1798, 1.99]);
  });

  it("keeps identifier columns as text: postcodes, student numbers, phone numbers", () => {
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
    // Quantities of five or more digits are numbers, whatever their length.
    expect(
      rows("Einwohner;Einkommen\n15234;35000\n48120;42000\n61877;51000\n").map((row) =>
        row.map((cell) => cell.value),
      ),
    ).toEqual([
      [15234, 35000],
      [48120, 42000],
      [61877, 51000],
    ]);
    expect(rows("Messwert\n1234567890\n")).toEqual([[{ type: "number", value: 1234567890 }]]);
    expect(rows("ISBN\n9783161484100\n").map((row) => row[0]!.type)).toEqual(["text"]);
    expect(rows("Jahr\n2024\n2025\n").map((row) => row[0]!.type)).toEqual(["number", "number"]);
  });

  it.each<[string, string[], boolean]>([
    // header, body cells, identifier column
    ["PLZ", ["10115", "80331"], true],
    ["Postleitzahl", ["10115"], true],
    ["Matrikelnummer", ["4123456"], true],
    ["Kundennummer", ["4711", "4712"], true],
    ["Kunden-Nr.", ["K-77", "0078"], true],
    ["ID", ["1001", "A17"], true],
    ["Student ID", ["4123456"], true],
    ["ISBN", ["9783161484100"], true],
    ["IBAN", ["DE89370400440532013000"], true],
    ["Telefon", ["301234567"], true],
    ["Phone number", ["5551234567"], true],
    ["No.", ["1004", "1005"], true],
    ["ZIP code", ["90210"], true],
    ["Postcode", ["12345"], true],
    // A leading zero or an international "+" marks the whole column.
    ["Ort", ["01067", "10115"], true],
    ["Kontakt", ["+49 151 1234567", "4930123456"], true],
    // Counts and quantities are no identifiers, however many digits they have.
    ["Number of students", ["12345", "23456"], false],
    ["Einwohner", ["15234", "48120", "61877"], false],
    ["Einkommen", ["35000", "42000"], false],
    ["Messwert", ["1234567890"], false],
    ["Differenz", ["+3", "-2", "5"], false],
    ["Idee", ["12345"], false],
    ["Anzahl", ["0", "10"], false],
    // A header names identifiers only over values that look like codes: four digits or more, a
    // leading zero or "+", letters or hyphens; never over decimals, never under a count.
    ["Nr.", ["1", "2", "10"], false],
    ["ID", ["-17", "-18"], false],
    ["ISBN", ["978-3-16", "3-16"], true],
    ["No.", ["3"], false],
    ["Kundennummer", ["77", "4711"], false],
    ["ID", ["17", "18"], false],
    ["Number", ["12", "340", "1500"], false],
    ["Phone use (h/day)", ["2.5", "3"], false],
    ["Phone use (h/day)", ["2", "3"], false],
    ["Handy-Nutzung (h)", ["1", "4"], false],
    ["Telefon", ["2.5", "1234"], false],
    ["No. of students", ["12345", "23456"], false],
    ["Number of phones", ["1234", "2345"], false],
    ["Anzahl Tel.", ["1234", "5678"], false],
    ["Total number", ["1500", "2300"], false],
    ["Tel. gesamt (Anzahl)", ["1200"], false],
  ])("reads the column %j %j as identifiers: %s", (header, cells, expected) => {
    expect(identifierColumns([[header], ...cells.map((cell) => [cell])])).toEqual([expected]);
  });

  it("reads a column's dots as decimal points when one of them cannot group thousands", () => {
    const values = (text: string) =>
      readCsv(text, "a.csv")
        .sheets[0]!.rows.slice(1)
        .map((row) => row.map((cell) => cell.value));
    expect(
      values("Messung;Dicke;Menge\nA;0.125;1.000\nB;1.250;12.500\nC;2.375;980\nD;10.5;1\n"),
    ).toEqual([
      ["A", 0.125, 1000],
      ["B", 1.25, 12500],
      ["C", 2.375, 980],
      ["D", 10.5, 1],
    ]);
    // An English file's commas likewise: "2,5" cannot group, so "1,250" is no thousand.
    expect(values('Item,Value,Count\nA,"2,5","1,250"\nB,"1,250","35,000"\n')).toEqual([
      ["A", 2.5, 1250],
      ["B", 1.25, 35000],
    ]);
  });

  it("reads every column of a German tab file in one notation and warns of a mixed one", () => {
    const text =
      "Fach\tAnteil\tNote\tBetrag\tAufwand\tGemischt\n" +
      "Mathe\t35,5 %\t1,3\t1.234,50\t(1.200)\t1.234,50\n" +
      "Physik\t24,5 %\t2,7\t99,90\t(800)\t2.5\n" +
      "Chemie\t40 %\t1,0\t1.000\t(5.500)\t1.000\n";
    const book = inLanguage("de", () => readCsv(text, "a.csv"));
    const values = book.sheets[0]!.rows.slice(1).map((row) => row.map((cell) => cell.value));
    // Without a notation of its own the tab file is German by its numbers: "(1.200)" in a
    // column without a decimal is an expense of 1200, and the mixed column's "1.000" a thousand.
    expect(values).toEqual([
      ["Mathe", 0.355, 1.3, 1234.5, -1200, 1234.5],
      ["Physik", 0.245, 2.7, 99.9, -800, 2.5],
      ["Chemie", 0.4, 1, 1000, -5500, 1000],
    ]);
    expect(book.warnings).toEqual([
      "Die Spalte „Gemischt“ enthält Zahlen in deutscher und englischer Schreibweise („1.234,50“, „2.5“). Mehrdeutige Werte wie „1.234“ wurden in der üblichen Schreibweise der Datei gelesen; bitte prüfen.",
    ]);
    // The warning says nothing about formulas, which a CSV file has none of.
    expect(inLanguage("en", () => tableScope(book))).toBe("1 sheet; typed cell values");
    const english = inLanguage("en", () => readCsv(text, "a.csv"));
    expect(english.warnings).toEqual([
      "The column “Gemischt” holds numbers in both German and English notation (“1.234,50”, “2.5”). Ambiguous values such as “1,234” were read in the file’s usual notation; please check them.",
    ]);
  });

  it("reads quoted German decimals of a comma file as German in their whole column", () => {
    const book = readCsv('Posten,Betrag\nMiete,"1.234,50"\nBuch,"99,90"\nHeft,"12,00"\n', "a.csv");
    expect(book.sheets[0]!.rows.slice(1).map((row) => row[1]!.value)).toEqual([1234.5, 99.9, 12]);
    expect(book.warnings).toEqual([]);
  });

  it("reads a change column of a German file as numbers with their signs", () => {
    const book = readCsv("Tag;Änderung\nMo;+1,5\nDi;\u22123,2\nMi;0\n", "a.csv");
    expect(book.sheets[0]!.rows.slice(1).map((row) => row[1])).toEqual([
      { type: "number", value: 1.5, decimals: 1, plus: true, written: "+1,5" },
      { type: "number", value: -3.2, decimals: 1 },
      { type: "number", value: 0 },
    ]);
    // The assistant reads the cells as written.
    expect(tableContextText(book)).toContain("2: Mo | +1,5");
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

describe("a CSV's dates and times", () => {
  it.each([
    // A German file: dotted dates, clock times with a leading zero, a logger's seconds.
    ["Datum;Beginn;Zeit\r\n01.12.2026;08:15;09:30:15\r\n02.12.2026;09:45;09:30:45\r\n", "de"],
    // A tab file in German notation reads its slashed dates day first.
    ["Datum\tBeginn\tWert\r\n01/12/2026\t08:15\t1,5\r\n02/12/2026\t09:45\t2,5\r\n", "de"],
    // An English file: slashed dates month first, the twelve-hour clock.
    ["Date,Start,Lap\r\n12/01/2026,7:05 PM,04:05\r\n12/02/2026,08:15 AM,03:58\r\n", "en"],
  ])("%j reads as dates and times", (text) => {
    const rows = readCsv(text, "a.csv").sheets[0]!.rows;
    expect(rows[1]![0]).toMatchObject({ type: "date", value: "2026-12-01T00:00:00.000Z" });
    expect(rows[2]![0]).toMatchObject({ type: "date", value: "2026-12-02T00:00:00.000Z" });
    expect(rows[1]![1]).toMatchObject({ type: "number", time: expect.any(String) });
  });
});
