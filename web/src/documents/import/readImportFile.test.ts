import { describe, expect, it } from "vitest";
import { setLanguage } from "../../i18n/language";
import { fixtureBytes } from "../testing/fixtures";
import { ImportError } from "./errors";
import { readImportFile } from "./readImportFile";
import type { ImportFileLike } from "./types";

function file(name: string, bytes: Uint8Array | string, type = "", size?: number): ImportFileLike {
  const data = typeof bytes === "string" ? new TextEncoder().encode(bytes) : bytes;
  return {
    name,
    type,
    size: size ?? data.length,
    arrayBuffer: () => Promise.resolve(data.slice().buffer),
  };
}

async function refusal(input: ImportFileLike): Promise<string> {
  setLanguage("en");
  try {
    await readImportFile(input);
  } catch (error) {
    if (error instanceof ImportError) return error.message;
    throw error;
  }
  return "accepted";
}

function utf16le(text: string, bom: boolean): Uint8Array {
  const bytes = new Uint8Array(text.length * 2 + (bom ? 2 : 0));
  if (bom) bytes.set([0xff, 0xfe]);
  for (let index = 0; index < text.length; index += 1) {
    bytes[(bom ? 2 : 0) + index * 2] = text.charCodeAt(index);
  }
  return bytes;
}

// The refusal of a text that is no UTF-8 says how to save it as UTF-8.
const UTF8_REFUSAL =
  "The text file must be UTF-8, or UTF-16 with a BOM, and must not contain binary data. To go on, save it as UTF-8 – in Excel with “Save As” and the file type “CSV UTF-8 (Comma delimited)”, in LibreOffice with “Save As”, “Edit filter settings” and the character set “Unicode (UTF-8)”, in a text editor with the encoding “UTF-8” – and add it again.";

describe("readImportFile checks, in their order", () => {
  const cases: [string, ImportFileLike, string][] = [
    ["an empty file", file("a.txt", ""), "The file is empty."],
    ["a file of 25 MiB + 1", file("a.exe", "x", "", 26_214_401), "The file exceeds 25 MB."],
    [
      "a 241-character name",
      file(`${"n".repeat(237)}.txt`, "x"),
      "The file name is invalid or too long.",
    ],
    [
      "a name of 241 characters beyond the basic plane",
      file(`${"😀".repeat(237)}.txt`, "x"),
      "The file name is invalid or too long.",
    ],
    [
      "an unknown extension",
      file("a.rtf", "x"),
      "Supported formats are PDF, DOCX, Markdown, TXT, CSV and XLSX.",
    ],
    [
      "no extension",
      file("README", "x"),
      "Supported formats are PDF, DOCX, Markdown, TXT, CSV and XLSX.",
    ],
    [
      "notes.TXT reported as Markdown",
      file("notes.TXT", "x", "text/markdown"),
      "The file extension and the reported file type do not match.",
    ],
    [
      "a size that differs from the bytes",
      file("a.txt", "abc", "", 4),
      "The file changed while it was being read.",
    ],
    ["UTF-16 without a byte-order mark", file("a.txt", utf16le("Hallo", false)), UTF8_REFUSAL],
    ["invalid UTF-8", file("a.md", new Uint8Array([0x61, 0xc3, 0x28])), UTF8_REFUSAL],
    [
      "a CSV saved as Windows-1252",
      // "Name;Note\nMüller;1,3" with "ü" as the single byte 0xFC.
      file(
        "noten.csv",
        Uint8Array.from("Name;Note\nM\u00fcller;1,3", (char) => char.charCodeAt(0)),
      ),
      UTF8_REFUSAL,
    ],
    [
      "a text over 200,000 characters",
      file("a.txt", "x".repeat(200_001)),
      "The text exceeds 200,000 characters. Please import a smaller excerpt.",
    ],
    [
      "a PDF without its signature",
      file("a.pdf", "hello"),
      "The file does not have a valid PDF signature.",
    ],
    [
      "a DOCX that is no ZIP",
      file("a.docx", "hello"),
      "The Office file contains a damaged or unsupported ZIP archive.",
    ],
  ];

  it.each(cases)("refuses %s", async (_, input, message) => {
    expect(await refusal(input)).toBe(message);
  });

  it("tells in German how to save a Windows-1252 CSV as UTF-8", async () => {
    setLanguage("de");
    const bytes = Uint8Array.from("Name;Note\nM\u00fcller;1,3", (char) => char.charCodeAt(0));
    await expect(readImportFile(file("noten.csv", bytes))).rejects.toThrow(
      "Die Textdatei muss UTF-8 oder UTF-16 mit BOM enthalten und darf keine Binärdaten enthalten. So geht es weiter: Speichere sie als UTF-8 – in Excel mit „Speichern unter“ und dem Dateityp „CSV UTF-8 (durch Trennzeichen getrennt)“, in LibreOffice mit „Speichern unter“, „Filtereinstellungen bearbeiten“ und dem Zeichensatz „Unicode (UTF-8)“, in einem Texteditor mit der Kodierung „UTF-8“ – und füge sie erneut hinzu.",
    );
    setLanguage("en");
  });

  it("accepts notes.TXT reported as text/plain with parameters", async () => {
    expect(await refusal(file("notes.TXT", "x", "Text/Plain; charset=utf-8"))).toBe("accepted");
  });

  // 240 characters are 476 UTF-16 units here; the native side keeps such a name whole.
  it.each(["txt", "md", "csv"])("accepts a .%s name of 240 emoji characters", async (format) => {
    const name = `${"😀".repeat(236)}.${format}`;
    const result = await readImportFile(file(name, "a;b\n1;2\n"));
    expect(result.context.name).toBe(name);
  });

  it("reads UTF-16 LE and BE with their byte-order mark", async () => {
    const little = await readImportFile(file("a.txt", utf16le("Grüße\r\nWelt", true)));
    expect(little.context.text).toBe("Grüße\nWelt");
    const big = new Uint8Array([0xfe, 0xff, 0x00, 0x48, 0x00, 0x69]);
    expect((await readImportFile(file("b.txt", big))).context.text).toBe("Hi");
  });
});

describe("text and Markdown sources", () => {
  it("makes a text file a document of escaped paragraphs", async () => {
    setLanguage("de");
    const result = await readImportFile(
      file("Notizen.txt", "\uFEFFErste *Zeile*\r\n\r\nZweite [Zeile]\n", "text/plain"),
    );
    expect(result.context).toMatchObject({
      kind: "text",
      name: "Notizen.txt",
      scope: "Vollständiger Text lokal ausgelesen",
      text: "Erste *Zeile*\n\nZweite [Zeile]\n",
      selected: true,
      operations: ["preview", "extract", "ask", "export"],
    });
    expect(result.context.hash).toMatch(/^[0-9a-f]{64}$/);
    expect(result.document?.title).toBe("Notizen");
    expect(result.document?.blocks).toEqual([
      { type: "paragraph", text: "Erste \\*Zeile\\*" },
      { type: "paragraph", text: "Zweite \\[Zeile\\]" },
    ]);
  });

  it("keeps a name's direction controls out of the document's title, not out of the source", async () => {
    const reversed = "Bericht\u202Efdp.txt";
    const result = await readImportFile(file(reversed, "Zellteilung.\n", "text/plain"));
    // The source keeps the name the file has; what shows it leaves the controls out.
    expect(result.context.name).toBe(reversed);
    expect(result.document?.title).toBe("Berichtfdp");
  });

  it("makes a Markdown file a document of its own blocks", async () => {
    setLanguage("en");
    const result = await readImportFile(file("plan.md", "# Plan\n\n- eins\n- zwei\n"));
    expect(result.context.scope).toBe("Full Markdown text; HTML is treated as text");
    expect(result.document?.blocks[0]).toEqual({ type: "heading", level: 1, text: "Plan" });
  });
});

// Loading the Office libraries takes a few seconds on a busy machine.
describe("office files made by LibreOffice", { timeout: 30_000 }, () => {
  it("reads the Word document's headings, lists, table and umlauts", async () => {
    setLanguage("en");
    const result = await readImportFile(file("lernzettel.docx", fixtureBytes("lernzettel.docx")));
    expect(result.context.kind).toBe("document");
    expect(result.context.scope).toBe(
      "Text, headings, simple lists and tables; complex Word layout not imported",
    );
    const blocks = result.document?.blocks ?? [];
    expect(blocks).toContainEqual({ type: "heading", level: 1, text: "Lernzettel Ökologie" });
    expect(blocks).toContainEqual({
      type: "list",
      ordered: false,
      items: ["Biotop: der Lebensraum", "Biozönose: die Lebensgemeinschaft"],
    });
    expect(blocks).toContainEqual({ type: "list", ordered: true, items: ["Beobachten", "Messen"] });
    expect(blocks).toContainEqual({
      type: "table",
      headers: ["Art", "Anzahl"],
      rows: [
        ["Fuchs", "12"],
        ["Hase", "48"],
      ],
    });
    // Every line pdftotext reads from LibreOffice's PDF of the same document is in the text.
    for (const phrase of [
      "Die Größe einer Population hängt von Nahrung, Räubern und Klima ab.",
      "Schluss: Gleichgewicht ist dynamisch.",
    ]) {
      expect(result.context.text).toContain(phrase);
    }
    expect(result.warnings[0]).toMatch(
      /^Word text, headings, simple lists and tables were imported/,
    );
  });

  it("reads the spreadsheet's numbers, dates, formulas and both sheets", async () => {
    setLanguage("en");
    const result = await readImportFile(file("noten.xlsx", fixtureBytes("noten.xlsx")));
    const table = result.table!;
    expect(table.sheets.map((sheet) => sheet.name)).toEqual(["Noten", "Summen"]);
    expect(table.sheets[0]!.rows[1]).toEqual([
      { type: "text", value: "Mathe" },
      { type: "number", value: 2 },
      { type: "date", value: "2024-03-15T00:00:00.000Z", format: "yyyy-mm-dd" },
    ]);
    expect(table.sheets[0]!.rows[3]![1]).toEqual({
      type: "formula",
      formula: "AVERAGE(B2:B3)",
      value: "AVERAGE(B2:B3)",
      cached: { type: "number", value: 1.75 },
    });
    expect(result.context.scope).toBe("2 sheets; typed cell values; no formula recalculation");
    expect(result.warnings).toEqual([
      "2 formula cells contain only stored results. They may be out of date; Tavro does not recalculate them.",
    ]);
    expect(result.context.operations).toContain("calculate");
    expect(result.context.text).toContain(
      "Sheet “Noten”: 4 rows, 3 columns, 1 formula (stored values only; not recalculated).",
    );
  });

  it("reads LibreOffice's CSV of the same sheet into the same values", async () => {
    setLanguage("de");
    const csv = await readImportFile(file("noten.csv", fixtureBytes("noten.csv"), "text/csv"));
    const xlsx = await readImportFile(file("noten.xlsx", fixtureBytes("noten.xlsx")));
    const plain = (rows: { type: string; value: unknown; cached?: { value: unknown } }[][]) =>
      rows.map((row) =>
        row.map((cell) => (cell.type === "formula" ? cell.cached?.value : cell.value)),
      );
    expect(plain(csv.table!.sheets[0]!.rows)).toEqual(plain(xlsx.table!.sheets[0]!.rows));
    expect(csv.table!.sheets[0]!.name).toBe("Tabelle 1");
    expect(csv.context.scope).toBe("1 Tabellenblatt/Tabellenblätter; typisierte Zellwerte");
  });
});
