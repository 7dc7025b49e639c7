// @vitest-environment jsdom
// Spreadsheet charts read back from the package; LibreOffice draws them in the exports'
// integration test.
import { strFromU8, unzipSync } from "fflate";
import { describe, expect, it } from "vitest";
import type { Cell, Workbook } from "../../model/workbook";
import { xlsxExport } from "../xlsxExport";

const text = (value: string): Cell => ({ type: "text", value });
const number = (value: number): Cell => ({ type: "number", value });
const SHEET = "Tom's Liste & <Co>";

function workbook(): Workbook {
  return {
    id: "5b0c4a3e-0e53-4a8b-9c39-2f7d0f1c1a12",
    name: "Noten.xlsx",
    warnings: [],
    design: "tavro",
    sheets: [
      {
        name: SHEET,
        rows: [
          [text("Fach"), text("Note"), text("Stunden")],
          [text("Mathe"), number(2), number(40)],
          [text("Bio"), number(1.5), number(25)],
          [text("Chemie"), number(3), number(30)],
        ],
      },
    ],
    charts: [
      {
        sheet: SHEET,
        spec: {
          type: "bar",
          title: "Stunden je Fach",
          labels: ["Mathe", "Bio", "Chemie"],
          series: [{ name: "Stunden", values: [40, 25, 30] }],
        },
      },
      {
        sheet: SHEET,
        spec: {
          type: "hbar",
          title: "Aufwand <geschätzt>",
          labels: ["Lesen", "Üben"],
          series: [{ name: "Minuten", values: [90, 45] }],
        },
      },
      {
        sheet: SHEET,
        spec: {
          type: "donut",
          title: "Anteile",
          labels: ["A", "B"],
          series: [{ name: "", values: [3, 1] }],
        },
      },
    ],
  };
}

function parts(bytes: Uint8Array): Record<string, string> {
  return Object.fromEntries(
    Object.entries(unzipSync(bytes)).map(([path, data]) => [path, strFromU8(data)]),
  );
}

describe("spreadsheet charts", { timeout: 30_000 }, () => {
  it("refers to the sheet's own data when it matches, and writes the rest beside the table", async () => {
    const files = parts((await xlsxExport(workbook())).bytes);
    for (const path of [
      "xl/charts/chart1.xml",
      "xl/charts/chart2.xml",
      "xl/charts/chart3.xml",
      "xl/drawings/drawing1.xml",
    ]) {
      const xml = new DOMParser().parseFromString(files[path]!, "application/xml");
      expect(xml.getElementsByTagName("parsererror")).toHaveLength(0);
    }
    const quoted = "'Tom''s Liste &amp; &lt;Co&gt;'";
    expect(files["xl/charts/chart1.xml"]).toContain(`<c:f>${quoted}!$C$2:$C$4</c:f>`);
    expect(files["xl/charts/chart1.xml"]).toContain(`<c:f>${quoted}!$A$2:$A$4</c:f>`);
    // Not in the table: written from column E on (D stays empty), after which the charts sit.
    expect(files["xl/charts/chart2.xml"]).toContain(`<c:f>${quoted}!$E$2:$E$3</c:f>`);
    expect(files["xl/charts/chart2.xml"]).toContain('<c:orientation val="maxMin"/>');
    expect(files["xl/charts/chart3.xml"]).toContain('<c:holeSize val="66"/>');
    expect(files["xl/worksheets/sheet1.xml"]).toContain('<drawing r:id="rIdTavroDrawing1"/>');
    expect(files["[Content_Types].xml"]).toContain("/xl/charts/chart3.xml");
    const anchors = [
      ...files["xl/drawings/drawing1.xml"]!.matchAll(
        /<xdr:col>(\d+)<\/xdr:col><xdr:colOff>0<\/xdr:colOff><xdr:row>(\d+)<\/xdr:row>/g,
      ),
    ].map((match) => [Number(match[1]), Number(match[2])]);
    expect(files["xl/charts/chart3.xml"]).toContain(`<c:f>${quoted}!$H$2:$H$3</c:f>`);
    // Every chart from column K on, right of the last written column I and the empty J, stacked.
    expect(anchors.map(([column]) => column)).toEqual([10, 10, 10]);
    const rows = anchors.map(([, row]) => row!);
    expect(rows[0]).toBe(1);
    expect(rows[1]! - rows[0]!).toBeGreaterThanOrEqual(15);
    expect(rows[2]!).toBeGreaterThan(rows[1]!);
  });
});
