// @vitest-environment node
// What a student wrote into a result's table, exported to every format and read back by
// programs no one here wrote: LibreOffice in a German locale (XLSX and DOCX as HTML pages, CSV
// as shown) and pdftotext (PDF). Each case is one column of one table, so every writer sees all
// cases in a single file and LibreOffice starts only three times.
import { spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { unzipSync, strFromU8 } from "fflate";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { interTrueType } from "../../../../build/interFonts";
import { setLanguage } from "../../../i18n/language";
import type { DocumentBlock, SourceReference, TavroDocument } from "../../model/schema";
import { testFontFiles } from "../../pdf/testing/fonts";
import { writePdf } from "../../pdf/writer/writePdf";
import { csvExport } from "../../tables/csvExport";
import { inLanguage } from "../../testing/language";
import { tableWorkbookFromDocument } from "../../tables/fromDocument";
import { xlsxExport } from "../../tables/xlsxExport";
import { hasTool, officeConvert } from "../../testing/office";
import { writeDocx } from "../../word/writeDocx";

type Case = {
  header: string;
  /** The cells as the student wrote them. */
  written: string[];
  /** As LibreOffice shows the XLSX cells in a German locale. */
  xlsx: string[];
  /** The CSV text of each cell (German: ";" and decimal comma). */
  csv: string[];
  /** As the Word file shows them, when not as written. */
  text?: string[];
  /** As pdftotext reads the PDF, when not as the Word file shows them (symbols drawn as boxes). */
  pdf?: string[];
};

const CASES: Case[] = [
  {
    header: "p-Wert",
    written: ["0,0001", "1,602E-19", "0,00025"],
    xlsx: ["0,0001", "1,602E-19", "0,00025"],
    csv: ["0,0001", "1,602E-19", "0,00025"],
  },
  {
    header: "PLZ",
    written: ["10115", "80331", "20095"],
    xlsx: ["10115", "80331", "20095"],
    csv: ["10115", "80331", "20095"],
  },
  {
    header: "Wert",
    written: ["1e5", "3,14159", "2,5"],
    // The column shows at least the decimals of its numbers (up to three): 2,5 gets two more.
    xlsx: ["1E+05", "3,14159", "2,500"],
    csv: ["1E5", "3,14159", "2,5"],
  },
  {
    header: "Matrikelnummer",
    written: ["4123456", "4123457", ""],
    xlsx: ["4123456", "4123457", ""],
    csv: ["4123456", "4123457", ""],
  },
  {
    header: "ISBN",
    written: ["9783161484100", "9783161484117", ""],
    xlsx: ["9783161484100", "9783161484117", ""],
    csv: ["9783161484100", "9783161484117", ""],
  },
  {
    header: "Telefon",
    written: ["+4915112345678", "+1", "030-1234"],
    xlsx: ["+4915112345678", "+1", "030-1234"],
    csv: ["+4915112345678", "+1", "030-1234"],
  },
  {
    header: "Spanne",
    written: ["1-2", "12/24", "1.2.3"],
    xlsx: ["1-2", "12/24", "1.2.3"],
    csv: ["1-2", "12/24", "1.2.3"],
  },
  {
    header: "Kreuzung",
    written: ["♀ × ♂ Kreuzung", "👩‍🔬 Labor", "🚀 Start"],
    xlsx: ["♀ × ♂ Kreuzung", "Labor", "Start"],
    csv: ["♀ × ♂ Kreuzung", "Labor", "Start"],
    text: ["♀ × ♂ Kreuzung", "Labor", "Start"],
    pdf: ["× Kreuzung", "Labor", "Start"],
  },
  {
    header: "Datum",
    written: ["2026-12-14", "2027-01-05", ""],
    xlsx: ["2026-12-14", "2027-01-05", ""],
    csv: ["2026-12-14", "2027-01-05", ""],
  },
  {
    // Word and PDF line the decimals up; Word never by characters put into the numbers.
    header: "Note",
    written: ["1,3", "2", "1,75"],
    xlsx: ["1,30", "2,00", "1,75"],
    csv: ["1,3", "2", "1,75"],
  },
  {
    header: "Menge",
    written: ["12.500", "980", "1.250"],
    xlsx: ["12.500", "980", "1.250"],
    csv: ["12500", "980", "1250"],
  },
  {
    header: "Stück",
    written: ["25000", "300", "1200"],
    xlsx: ["25000", "300", "1200"],
    csv: ["25000", "300", "1200"],
  },
];

const ROWS = 3;

const reference = (n: number): SourceReference => ({
  contextId: `0d7c2c3e-7a60-4a1d-9a3f-4b3c2b1a0f0${n}`,
  hash: `h${n}`,
  label: `S${n} · Skript Genetik, Teil ${n}`,
  quote: "Die Kreuzung zeigt die Vererbung der Merkmale.",
});

function result(language: "de" | "en"): TavroDocument {
  const german = language === "de";
  const blocks: DocumentBlock[] = german
    ? [
        {
          type: "paragraph",
          text: "Die Messwerte und die Daten der Gruppe sind nicht gerundet und werden für die Auswertung mit den Quellen [S1] [S2] verglichen, auch mit [S3] und [S9].",
        },
        { type: "heading", level: 2, text: "Messwerte" },
        {
          type: "table",
          headers: CASES.map((entry) => entry.header),
          rows: Array.from({ length: ROWS }, (_, row) => CASES.map((entry) => entry.written[row]!)),
        },
      ]
    : [
        {
          type: "paragraph",
          text: "The values of the group are not rounded and they will be compared with the sources for the report.",
        },
        { type: "heading", level: 2, text: "Values" },
        {
          type: "table",
          headers: ["Item", "Value"],
          rows: [
            ["Mass", "2.5"],
            ["p", "0.0001"],
          ],
        },
      ];
  return {
    id: "3b1f2a52-8a1e-4c43-9f6e-1c7a1d9d3a10",
    title: german ? "Messwerte der Gruppe" : "Values of the group",
    createdAt: "2026-12-14T09:00:00.000Z",
    updatedAt: "2026-12-14T09:00:00.000Z",
    sourceRefs: german ? [reference(1), reference(2), reference(3)] : [],
    blocks,
  };
}

// Only a machine without LibreOffice or poppler skips; CI installs both.
const tools = (hasTool("soffice") && hasTool("pdftotext")) || process.env.CI !== undefined;

let folder: string;

beforeAll(() => {
  folder = mkdtempSync(join(tmpdir(), "tavro-as-written-"));
  setLanguage("de");
});
afterAll(() => {
  setLanguage("en");
  rmSync(folder, { recursive: true, force: true });
});

/** The cell texts of the first table of a page LibreOffice wrote as HTML. */
function htmlTable(html: string): string[][] {
  const table = /<table[\s\S]*?<\/table>/i.exec(html)?.[0] ?? "";
  return [...table.matchAll(/<tr[\s\S]*?<\/tr>/gi)].map(([row]) =>
    [...row.matchAll(/<td[^>]*>([\s\S]*?)<\/td>/gi)].map(([, cell]) =>
      cell!
        .replace(/<[^>]*>/g, "")
        .replace(/&nbsp;/g, " ")
        .replace(/&amp;/g, "&")
        .replace(/\s+/g, " ")
        .trim(),
    ),
  );
}

/** The rows of a tab-separated text, without the header row. */
const tabRows = (text: string) =>
  text
    .replace(/^\ufeff/, "")
    .split(/\r?\n/)
    .filter((line) => line !== "")
    .slice(1)
    .map((line) => line.split("\t"));

/** Per case (one column of the table), its cells in the rows read back. */
const byCase = (rows: string[][]) =>
  CASES.map((entry, column) => ({
    case: entry.header,
    cells: rows.map((row) => row[column] ?? ""),
  }));

/** Per case, the cells it expects. */
const expected = (pick: (entry: Case) => string[]) =>
  CASES.map((entry) => ({ case: entry.header, cells: pick(entry) }));

/** Per case, the filled cells a reader did not find. */
const unfound = (pick: (entry: Case) => string[], found: (cell: string) => boolean) =>
  CASES.map((entry) => ({
    case: entry.header,
    unfound: pick(entry).filter((cell) => cell !== "" && !found(cell)),
  }));

describe.skipIf(!tools)("what the student wrote, read back", { timeout: 400_000 }, () => {
  it("keeps every case in the XLSX, the CSV and the Word file as LibreOffice shows them", async () => {
    const document = result("de");
    const workbook = tableWorkbookFromDocument(document)!;
    const xlsx = join(folder, "werte.xlsx");
    const xlsxFile = await xlsxExport(workbook);
    writeFileSync(xlsx, xlsxFile.bytes);
    const [regular, bold, medium] = await Promise.all([
      interTrueType("Regular"),
      interTrueType("Bold"),
      interTrueType("Medium"),
    ]);
    const word = await writeDocx(document, { regular, bold, medium });
    const docx = join(folder, "ergebnis.docx");
    writeFileSync(docx, word.bytes);
    const csvFolder = join(folder, "csv");
    mkdirSync(csvFolder);
    // Each CSV written for a student whose interface speaks the result's language.
    const germanCsv = inLanguage("de", () => csvExport(workbook));
    const englishCsv = inLanguage("en", () => csvExport(tableWorkbookFromDocument(result("en"))!));
    writeFileSync(join(csvFolder, "de.csv"), germanCsv.bytes);
    writeFileSync(join(csvFolder, "en.csv"), englishCsv.bytes);

    const tab = (language: number) => `csv:Text - txt - csv (StarCalc):9,34,76,1,,${language}`;
    const said =
      officeConvert(folder, "html", [xlsx, docx], { locale: "de_DE.UTF-8" }) +
      officeConvert(folder, tab(1031), [join(csvFolder, "de.csv")], {
        infilter: "CSV:59,34,76,1,,1031",
        locale: "de_DE.UTF-8",
      }) +
      officeConvert(folder, tab(1033), [join(csvFolder, "en.csv")], {
        infilter: "CSV:44,34,76,1,,1033",
        locale: "en_US.UTF-8",
      });
    expect(said).not.toMatch(/repair|corrupt|error/i);

    // XLSX as shown: decimals and e-notation as written, identifiers as text, no separators
    // that were not written.
    const shown = htmlTable(readFileSync(join(folder, "werte.html"), "utf8")).slice(1, ROWS + 1);
    expect(byCase(shown)).toEqual(expected((entry) => entry.xlsx));
    const sheet = strFromU8(unzipSync(xlsxFile.bytes)["xl/worksheets/sheet1.xml"]!);
    // The data bar measures the quantities, never the postcodes or student numbers.
    const column = (letter: string) => CASES[letter.charCodeAt(0) - 65]!.header;
    expect(
      [...sheet.matchAll(/<conditionalFormatting sqref="([A-Z])\d+:/g)].map((m) => column(m[1]!)),
    ).toEqual(["Wert"]);

    // The German CSV: ";", decimal comma, every cell as written, nothing protected that is only
    // a signed number; LibreOffice reads it into the same columns.
    const germanText = new TextDecoder().decode(germanCsv.bytes);
    const germanRows = germanText
      .replace(/^\ufeff/, "")
      .split("\r\n")
      .filter((line) => line !== "")
      .slice(1)
      .map((line) => line.split(";"));
    expect(byCase(germanRows)).toEqual(expected((entry) => entry.csv));
    expect(germanCsv.warnings).toBeUndefined();
    const germanRead = tabRows(readFileSync(join(folder, "de.csv"), "utf8"));
    expect(germanRead.map((row) => row.length)).toEqual(Array(ROWS).fill(CASES.length));
    // LibreOffice reads the German file with its decimal commas into the same columns. (Its own
    // guessing shows "+1" as 1 and "1.2.3" as a date, as a spreadsheet's CSV import does; the
    // file holds them as written.)
    const read = (header: string) =>
      germanRead.map((row) => row[CASES.findIndex((entry) => entry.header === header)]);
    expect(["Wert", "Datum", "Menge", "Kreuzung"].map((header) => [header, read(header)])).toEqual([
      ["Wert", ["1,00E+05", "3,14159", "2,5"]],
      ["Datum", ["2026-12-14", "2027-01-05", ""]],
      ["Menge", ["12500", "980", "1250"]],
      ["Kreuzung", ["♀ × ♂ Kreuzung", "Labor", "Start"]],
    ]);

    // The English CSV: "," and decimal point.
    expect(new TextDecoder("utf-8", { ignoreBOM: true }).decode(englishCsv.bytes)).toBe(
      "\ufeffItem,Value\r\nMass,2.5\r\np,0.0001\r\n",
    );
    expect(tabRows(readFileSync(join(folder, "en.csv"), "utf8"))).toEqual([
      ["Mass", "2.5"],
      ["p", "0.0001"],
    ]);

    // Word: every cell as written (no characters put into numbers), [S9] not made a number.
    const html = readFileSync(join(folder, "ergebnis.html"), "utf8");
    const cells = htmlTable(html).slice(1, ROWS + 1);
    expect(byCase(cells)).toEqual(expected((entry) => entry.text ?? entry.written));
    const text = html.replace(/<[^>]*>/g, "").replace(/\s+/g, " ");
    expect(html).not.toMatch(/[\u2007\u2008]|&#(?:8199|8200|x200[78]);/i);
    // The markers with a source are superscript numbers run into the text, [S9] stays as written.
    expect(text).toContain("Quellen1,2 verglichen, auch mit3 und [S9].");
    expect(word.warnings).toEqual([
      "Die Quellenangabe [S9] verweist auf keine vorhandene Quelle und steht unverändert im Text.",
    ]);
  });

  it("keeps every case in the PDF as pdftotext reads it, and names what it cannot draw", async () => {
    const file = await writePdf(result("de"), await testFontFiles());
    const path = join(folder, "werte.pdf");
    writeFileSync(path, file.bytes);
    const text = spawnSync("pdftotext", [path, "-"], { encoding: "utf8" }).stdout.replace(
      /\s+/g,
      " ",
    );
    expect(
      unfound(
        (entry) => entry.pdf ?? entry.text ?? entry.written,
        (cell) => text.includes(cell),
      ),
    ).toEqual(CASES.map((entry) => ({ case: entry.header, unfound: [] })));
    expect(text).not.toMatch(/030–1234|1–2/);
    expect(text).toContain("[S9]");
    expect(file.warnings).toEqual([
      "Einige Zeichen kann die PDF-Schrift nicht darstellen (♀ ♂). Die Word- und die Markdown-Datei behalten sie.",
      "Die Quellenangabe [S9] verweist auf keine vorhandene Quelle und steht unverändert im Text.",
    ]);
  });
});
