import { strFromU8, strToU8, unzipSync, zipSync } from "fflate";
import { describe, expect, it } from "vitest";
import { setLanguage } from "../../i18n/language";
import { fixtureBytes } from "../testing/fixtures";
import { ImportError } from "./errors";
import { htmlToBlocks } from "./htmlBlocks";
import { readXlsx } from "./xlsx";
import { tableReading } from "./readImportFile";

/** LibreOffice's workbook with its first sheet's XML changed. */
function withSheet(change: (xml: string) => string): Uint8Array {
  const parts = unzipSync(fixtureBytes("noten.xlsx"));
  const name = "xl/worksheets/sheet1.xml";
  parts[name] = strToU8(change(strFromU8(parts[name]!)));
  return zipSync(parts);
}

async function refusal(bytes: Uint8Array): Promise<string> {
  setLanguage("en");
  try {
    await readXlsx(bytes, "a.xlsx");
  } catch (error) {
    if (error instanceof ImportError) return error.message;
    throw error;
  }
  return "accepted";
}

describe("spreadsheet pre-scan", { timeout: 30_000 }, () => {
  const cases: [string, (xml: string) => string, string][] = [
    [
      "a cell in column CW (101)",
      (xml) => xml.replace('<c r="C1"', '<c r="CW1"'),
      "The table exceeds 10,000 rows, 100 columns or 200,000 cells.",
    ],
    [
      "a dimension past row 10,000",
      (xml) => xml.replace('ref="A1:C4"', 'ref="A1:C10001"'),
      "A cell or merge range exceeds the local table limit.",
    ],
    [
      "an encoded reference past the limit",
      (xml) => xml.replace('ref="A1:C4"', 'ref="A1:&#67;&#87;4"'),
      "A cell or merge range exceeds the local table limit.",
    ],
    [
      "row 0",
      (xml) => xml.replace('<row r="1"', '<row r="0"'),
      "The table exceeds 10,000 rows or contains an invalid row index.",
    ],
    [
      "a column range to 16384",
      (xml) => xml.replace("<sheetData>", '<cols><col min="1" max="16384"/></cols><sheetData>'),
      "The table exceeds 100 columns or contains an invalid column index.",
    ],
    [
      "a lower-case cell reference",
      (xml) => xml.replace('<c r="A1"', '<c r="a1"'),
      "The table contains an invalid cell index.",
    ],
    [
      "a malformed merge",
      (xml) =>
        xml.replace("</sheetData>", '</sheetData><mergeCells><mergeCell ref="A1"/></mergeCells>'),
      "The table contains an invalid merged-cell range.",
    ],
    [
      "merges over 200,000 cells",
      (xml) =>
        xml.replace(
          "</sheetData>",
          `</sheetData><mergeCells>${'<mergeCell ref="A1:CV2500"/>'.repeat(2)}</mergeCells>`,
        ),
      "The merged cell ranges exceed 200,000 cells.",
    ],
    [
      "an embedded object",
      (xml) => xml.replace("</sheetData>", "</sheetData><oleObjects/>"),
      "Embedded spreadsheet objects are not imported.",
    ],
  ];
  it.each(cases)("refuses %s before the library loads it", async (_, change, expected) => {
    expect(await refusal(withSheet(change))).toBe(expected);
  });

  it("shows a formula without a stored value as its formula", async () => {
    setLanguage("en");
    const bytes = withSheet((xml) => xml.replace("<v>1.75</v>", ""));
    const reading = tableReading(await readXlsx(bytes, "a.xlsx"));
    expect(reading.text).toContain("4: Schnitt | =AVERAGE(B2:B3) (no stored value) | ");
  });
});

describe("Word HTML to blocks", () => {
  it("reads headings, emphasis, references and skips scripts", () => {
    expect(
      htmlToBlocks(
        "<h2>Ti&amp;tel</h2><p>a <strong>b</strong> <em>c*</em>&#x41;&copy;&nbsp;</p><script>x</script><p>d<br />e</p>",
      ),
    ).toEqual([
      { type: "heading", level: 2, text: "Ti&tel" },
      { type: "paragraph", text: "a **b** *c\\**A" },
      { type: "paragraph", text: "d\ne" },
    ]);
  });

  it("fills table rows to the longest and joins cell paragraphs", () => {
    expect(
      htmlToBlocks(
        "<table><tr><td><p>a</p><p>b</p></td></tr><tr><td>c</td><td>d</td></tr></table>",
      ),
    ).toEqual([{ type: "table", headers: ["a\nb", ""], rows: [["c", "d"]] }]);
  });

  it("refuses nested lists and tables", () => {
    setLanguage("en");
    expect(() => htmlToBlocks("<ul><li>a<ul><li>b</li></ul></li></ul>")).toThrow(
      "Nested Word lists are not supported in this version.",
    );
    expect(() => htmlToBlocks("<table><tr><td><table></table></td></tr></table>")).toThrow(
      "Nested Word tables are not supported.",
    );
  });
});
