// Charts other than stats as native Word charts: the chart part is written with the same
// DrawingML writer as the spreadsheet charts, its data cached in the part, and placed inline
// where the writer left a marker run.
import type { ReadChart } from "../charts/read";
import { chartPart, type ChartStyle } from "../tables/charts/chartXml";
import type { ChartPlacement } from "../tables/charts/placements";
import { DOCUMENT_THEME } from "../theme/theme";

const EMU_PER_PIXEL = 9_525;
const CHART_TYPE = "application/vnd.openxmlformats-officedocument.drawingml.chart+xml";
const CHART_REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/chart";
const WORD_STYLE: ChartStyle = {
  font: "Inter",
  titleSize: 1000,
  textColor: DOCUMENT_THEME.colors.muted,
};

/** The text of the run that stands where chart `index` (0-based) goes. */
export const chartMarker = (index: number) => `TAVROCHART${index + 1}MARK`;

/** Whether a read chart is drawn as a Word chart. */
export function isWordChart(chart: ReadChart | undefined): chart is ReadChart {
  return (
    chart !== undefined &&
    chart.type !== "stats" &&
    chart.labels.length > 0 &&
    chart.series.length > 0
  );
}

function size(chart: ReadChart): { cx: number; cy: number } {
  const height =
    chart.type === "donut"
      ? 300
      : chart.type === "hbar"
        ? Math.min(380, 120 + 34 * chart.labels.length)
        : 320;
  return { cx: 640 * EMU_PER_PIXEL, cy: height * EMU_PER_PIXEL };
}

function placement(chart: ReadChart): ChartPlacement {
  return {
    sheetIndex: 0,
    sheetName: "Sheet1",
    spec: chart,
    categoryColumn: 1,
    seriesColumns: chart.series.map((_, index) => index + 2),
    headerRow: 1,
    firstRow: 2,
    lastRow: 1 + chart.labels.length,
    anchor: { column: 0, row: 0 },
  };
}

function inlineRun(chart: ReadChart, index: number): string {
  const { cx, cy } = size(chart);
  return `<w:r><w:drawing><wp:inline distT="0" distB="0" distL="0" distR="0"><wp:extent cx="${cx}" cy="${cy}"/><wp:effectExtent l="0" t="0" r="0" b="0"/><wp:docPr id="${1_000 + index}" name="Chart ${index + 1}"/><wp:cNvGraphicFramePr/><a:graphic xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/chart"><c:chart xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" r:id="rIdTavroChart${index + 1}"/></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>`;
}

type Parts = Record<string, string>;

/** The package's text parts with each chart written and put in place of its marker. */
export function insertWordCharts(parts: Parts, charts: readonly ReadChart[]): Parts {
  if (charts.length === 0) return parts;
  let document = parts["word/document.xml"]!;
  let relationships = parts["word/_rels/document.xml.rels"]!;
  let types = parts["[Content_Types].xml"]!;
  const added: Parts = {};
  charts.forEach((chart, index) => {
    const marker = new RegExp(
      `<w:r>(?:(?!</w:r>).)*?<w:t[^>]*>${chartMarker(index)}</w:t></w:r>`,
      "s",
    );
    document = document.replace(marker, inlineRun(chart, index));
    added[`word/charts/chart${index + 1}.xml`] = chartPart(placement(chart), WORD_STYLE);
    relationships = relationships.replace(
      "</Relationships>",
      `<Relationship Id="rIdTavroChart${index + 1}" Type="${CHART_REL}" Target="charts/chart${index + 1}.xml"/></Relationships>`,
    );
    types = types.replace(
      "</Types>",
      `<Override PartName="/word/charts/chart${index + 1}.xml" ContentType="${CHART_TYPE}"/></Types>`,
    );
  });
  return {
    ...parts,
    ...added,
    "word/document.xml": document,
    "word/_rels/document.xml.rels": relationships,
    "[Content_Types].xml": types,
  };
}
