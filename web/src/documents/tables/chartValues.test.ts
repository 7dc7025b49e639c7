// @vitest-environment jsdom
// A result's charts draw the numbers its table cells hold, in every file, and a chart that
// finds no place is named in the export's warnings.
import { strFromU8, unzipSync } from "fflate";
import { describe, expect, it } from "vitest";
import { readChartBlock } from "../charts/read";
import type { DocumentBlock, TavroDocument } from "../model/schema";
import { inLanguage } from "../testing/language";
import { insertWordCharts } from "../word/charts";
import { tableWorkbookFromDocument } from "./fromDocument";
import { xlsxExport } from "./xlsxExport";

const chart = (spec: object): DocumentBlock => ({
  type: "code",
  language: "chart",
  text: JSON.stringify(spec),
});

function result(blocks: DocumentBlock[]): TavroDocument {
  return {
    id: "0b7c2c3e-7a60-4a1d-9a3f-4b3c2b1a0f01",
    title: "Anteile der Klasse",
    createdAt: "2026-12-14T08:00:00.000Z",
    updatedAt: "2026-12-14T09:00:00.000Z",
    sourceRefs: [],
    blocks: [
      {
        type: "paragraph",
        text: "Die Werte der Klasse sind nicht gerundet und werden mit dem Vorjahr für die Auswertung verglichen.",
      },
      ...blocks,
    ],
  };
}

const SHARES = {
  type: "bar",
  title: "Anteil",
  labels: ["A", "B", "C", "D"],
  series: [{ name: "Anteil", values: ["50 %", "25 %", "12,5 %", "100 %"] }],
};
const TABLE: DocumentBlock = {
  type: "table",
  headers: ["Gruppe", "Anteil"],
  rows: [
    ["A", "50 %"],
    ["B", "25 %"],
    ["C", "12,5 %"],
    ["D", "100 %"],
  ],
};

describe("charts of a result", () => {
  it("hold the table's percentages as fractions with a percent format in XLSX and Word", async () => {
    const book = tableWorkbookFromDocument(result([TABLE, chart(SHARES)]))!;
    const file = await xlsxExport(book);
    const part = strFromU8(unzipSync(file.bytes)["xl/charts/chart1.xml"]!);
    expect(part).toContain("<c:f>'Tabelle 1'!$B$2:$B$5</c:f>");
    expect(part).toContain("<c:formatCode>0.0%</c:formatCode>");
    expect(part).toContain('<c:valAx><c:axId val="5002"/>');
    expect(part).toMatch(/<c:valAx>.*<c:numFmt formatCode="0%" sourceLinked="0"\/>/);
    const cached = [...part.matchAll(/<c:pt idx="\d"><c:v>([\d.]+)<\/c:v>/g)].map((m) => m[1]);
    expect(cached).toEqual(["0.5", "0.25", "0.125", "1"]);

    const read = readChartBlock(JSON.stringify(SHARES), "de");
    if (!("chart" in read)) throw new Error("unread");
    const word = insertWordCharts(
      {
        "word/document.xml": "<w:body><w:r><w:t>TAVROCHART1MARK</w:t></w:r></w:body>",
        "word/_rels/document.xml.rels": "</Relationships>",
        "[Content_Types].xml": "</Types>",
      },
      [read.chart],
    )["word/charts/chart1.xml"]!;
    const wordValues = [...word.matchAll(/<c:pt idx="\d"><c:v>([\d.]+)<\/c:v>/g)].map((m) => m[1]);
    expect(wordValues).toEqual(cached);
    expect(word).toContain("<c:formatCode>0.0%</c:formatCode>");
  });

  it("are named with the reason when a file leaves them out", async () => {
    const blocks = [
      chart({ type: "bar", title: "Vorab", labels: ["a"], values: [1] }),
      TABLE,
      chart({ type: "bar", title: "Kosten", labels: ["a", "b"], values: ["12", "viel"] }),
      chart({ type: "line", labels: ["a"], values: [1] }),
    ];
    const warnings = inLanguage("de", () => tableWorkbookFromDocument(result(blocks))!.warnings);
    expect(warnings).toEqual([
      "Das Diagramm „Kosten“ fehlt in der Datei: In der Reihe „Kosten“ ist „viel“ keine Zahl.",
      "Das Diagramm „Diagramm 3“ fehlt in der Datei: Ein Liniendiagramm braucht mindestens zwei Punkte.",
      "Das Diagramm „Vorab“ fehlt in der Datei: Es steht vor der ersten Tabelle, und eine Tabellendatei zeigt Diagramme nur neben einer Tabelle.",
    ]);
    const file = await inLanguage("en", async () =>
      xlsxExport(tableWorkbookFromDocument(result(blocks))!),
    );
    expect(file.warnings).toEqual([
      "The chart “Kosten” is left out of the file: in the series “Kosten”, “viel” is not a number.",
      "The chart “Chart 3” is left out of the file: a line chart needs at least two points.",
      "The chart “Vorab” is left out of the file: it comes before the first table, and a spreadsheet shows charts only beside a table.",
    ]);
  });

  it("with units are drawn from their numbers in XLSX and Word", async () => {
    const units = {
      type: "line",
      title: "Messwerte",
      labels: ["Mo", "Di", "Mi"],
      series: [
        { name: "Gewicht", values: ["12 kg", "12,5 kg", "13 kg"] },
        { name: "Temperatur", values: ["\u22123 °C", "37,5°", "\u20131,5 °C"] },
        { name: "Tempo", values: ["12 km/h", "3,5 h", "25‰"] },
      ],
    };
    const book = tableWorkbookFromDocument(result([TABLE, chart(units)]))!;
    expect(book.warnings).toEqual([]);
    const file = await xlsxExport(book);
    const part = strFromU8(unzipSync(file.bytes)["xl/charts/chart1.xml"]!);
    const cached = [...part.matchAll(/<c:pt idx="\d"><c:v>(-?[\d.]+)<\/c:v>/g)].map((m) => m[1]);
    expect(cached).toEqual(["12", "12.5", "13", "-3", "37.5", "-1.5", "12", "3.5", "25"]);
    const read = readChartBlock(JSON.stringify(units), "de");
    if (!("chart" in read)) throw new Error("unread");
    const word = insertWordCharts(
      {
        "word/document.xml": "<w:body><w:r><w:t>TAVROCHART1MARK</w:t></w:r></w:body>",
        "word/_rels/document.xml.rels": "</Relationships>",
        "[Content_Types].xml": "</Types>",
      },
      [read.chart],
    )["word/charts/chart1.xml"]!;
    const wordValues = [...word.matchAll(/<c:pt idx="\d"><c:v>(-?[\d.]+)<\/c:v>/g)].map(
      (m) => m[1],
    );
    expect(wordValues).toEqual(cached);
  });

  it("name the label a value is missing for", () => {
    const blocks = [
      TABLE,
      chart({ type: "bar", title: "Noten", labels: ["Mathe", "Physik"], values: ["1,3", ""] }),
      chart({
        type: "bar",
        labels: ["Mathe", "Physik"],
        series: [{ name: "B", values: [2, null] }],
      }),
    ];
    const [de, en] = (["de", "en"] as const).map((language) =>
      inLanguage(language, () => tableWorkbookFromDocument(result(blocks))!.warnings),
    );
    expect(de).toEqual([
      "Das Diagramm „Noten“ fehlt in der Datei: In der Reihe „Noten“ fehlt der Wert für „Physik“.",
      "Das Diagramm „Diagramm 2“ fehlt in der Datei: In der Reihe „B“ fehlt der Wert für „Physik“.",
    ]);
    expect(en).toEqual([
      "The chart “Noten” is left out of the file: in the series “Noten”, the value for “Physik” is missing.",
      "The chart “Chart 2” is left out of the file: in the series “B”, the value for “Physik” is missing.",
    ]);
  });
});
