// One chart as a DrawingML chart part in the document theme, referring to sheet cells.
import { DOCUMENT_THEME, seriesColor } from "../../theme/theme";
import { percentFormat, type ChartPlacement } from "./placements";

const hex = (color: string) => color.replace("#", "").toUpperCase();
const C = DOCUMENT_THEME.colors;

/** The text look of a chart: the sheet font in workbooks, Inter with a smaller title in Word. */
export type ChartStyle = { font: string; titleSize: number; textColor: string };
export const SHEET_CHART_STYLE: ChartStyle = {
  font: DOCUMENT_THEME.fonts.sheet,
  titleSize: 1100,
  textColor: DOCUMENT_THEME.colors.muted,
};

/** Text escaped for XML content and attribute values. */
export function xmlText(text: string): string {
  return text
    .replace(/&/g, "&amp;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;")
    .replace(/"/g, "&quot;");
}

export function columnLetters(column: number): string {
  let letters = "";
  for (let rest = column; rest > 0; rest = Math.floor((rest - 1) / 26)) {
    letters = String.fromCharCode(65 + ((rest - 1) % 26)) + letters;
  }
  return letters;
}

/** 'sheet name'!$A$1, with quotes inside the name doubled. */
export function reference(sheet: string, column: number, first: number, last = first): string {
  const letters = columnLetters(column);
  const range =
    first === last ? `$${letters}$${first}` : `$${letters}$${first}:$${letters}$${last}`;
  return `'${sheet.replace(/'/g, "''")}'!${range}`;
}

// Up to this many points a line shows each value and a marker on each point; longer lines only
// the line, so that it stays readable.
const LINE_LABELS = 24;
const LINE_MARKERS = 24;

const solid = (color: string) => `<a:solidFill><a:srgbClr val="${hex(color)}"/></a:solidFill>`;
const text = (style: ChartStyle, size: number, color: string, extra = "") =>
  `<c:txPr><a:bodyPr${extra}/><a:lstStyle/><a:p><a:pPr><a:defRPr sz="${size}">${solid(color)}<a:latin typeface="${xmlText(style.font)}"/></a:defRPr></a:pPr><a:endParaRPr lang="en-US"/></a:p></c:txPr>`;

function title(placement: ChartPlacement, style: ChartStyle): string {
  const value = placement.spec.title;
  if (value === undefined || value === "") return '<c:autoTitleDeleted val="1"/>';
  return `<c:title><c:tx><c:rich><a:bodyPr/><a:lstStyle/><a:p><a:pPr algn="l"><a:defRPr sz="${style.titleSize}" b="0"/></a:pPr><a:r><a:rPr lang="en-US" sz="${style.titleSize}" b="0">${solid(C.ink)}<a:latin typeface="${xmlText(style.font)}"/></a:rPr><a:t>${xmlText(value)}</a:t></a:r></a:p></c:rich></c:tx><c:layout><c:manualLayout><c:xMode val="edge"/><c:yMode val="edge"/><c:x val="0.025"/><c:y val="0.035"/></c:manualLayout></c:layout><c:overlay val="0"/></c:title><c:autoTitleDeleted val="0"/>`;
}

function series(placement: ChartPlacement, style: ChartStyle): string {
  const { spec, sheetName, categoryColumn, seriesColumns, firstRow, lastRow, headerRow } =
    placement;
  const labels = spec.labels;
  // A percent chart holds fractions and shows them, its labels and its axis as percentages.
  const format = percentFormat(spec);
  const labelFormat =
    format === undefined || spec.type === "donut"
      ? ""
      : `<c:numFmt formatCode="${format}" sourceLinked="0"/>`;
  const categories = `<c:cat><c:strRef><c:f>${xmlText(reference(sheetName, categoryColumn, firstRow, lastRow))}</c:f><c:strCache><c:ptCount val="${labels.length}"/>${labels.map((label, index) => `<c:pt idx="${index}"><c:v>${xmlText(label)}</c:v></c:pt>`).join("")}</c:strCache></c:strRef></c:cat>`;
  const several = spec.series.length > 1;
  const labelsShown =
    spec.type === "donut" ||
    (spec.type === "line"
      ? !several && labels.length <= LINE_LABELS
      : spec.series.length * labels.length <= 24);
  // A long line is drawn as a line: a marker on each of hundreds of points would hide it.
  const marker =
    labels.length <= LINE_MARKERS
      ? `<c:symbol val="circle"/><c:size val="5"/>`
      : `<c:symbol val="none"/>`;
  return spec.series
    .map((entry, index) => {
      const column = seriesColumns[index]!;
      const name = entry.name || spec.unit || spec.title || String(index + 1);
      const color = seriesColor(index);
      let look: string;
      if (spec.type === "donut") {
        look =
          `<c:spPr><a:ln w="22225">${solid(C.panel)}</a:ln></c:spPr>` +
          labels
            .map(
              (_, point) =>
                `<c:dPt><c:idx val="${point}"/><c:bubble3D val="0"/><c:spPr>${solid(seriesColor(point))}<a:ln w="22225">${solid(C.panel)}</a:ln></c:spPr></c:dPt>`,
            )
            .join("");
      } else if (spec.type === "line") {
        look = `<c:spPr><a:ln w="22225" cap="rnd">${solid(color)}</a:ln></c:spPr><c:marker>${marker}<c:spPr>${solid(color)}<a:ln w="12700">${solid(C.panel)}</a:ln></c:spPr></c:marker>`;
      } else {
        look = `<c:spPr>${solid(color)}<a:ln><a:noFill/></a:ln></c:spPr><c:invertIfNegative val="0"/>`;
      }
      const position = spec.type === "line" ? "t" : spec.type === "donut" ? undefined : "outEnd";
      const dataLabels = labelsShown
        ? `<c:dLbls>${labelFormat}<c:spPr><a:noFill/><a:ln><a:noFill/></a:ln></c:spPr>${text(style, 900, spec.type === "donut" ? "#FFFFFF" : C.ink)}${position === undefined ? "" : `<c:dLblPos val="${position}"/>`}<c:showLegendKey val="0"/><c:showVal val="${spec.type === "donut" ? 0 : 1}"/><c:showCatName val="0"/><c:showSerName val="0"/><c:showPercent val="${spec.type === "donut" ? 1 : 0}"/><c:showBubbleSize val="0"/></c:dLbls>`
        : "";
      const values = `<c:val><c:numRef><c:f>${xmlText(reference(sheetName, column, firstRow, lastRow))}</c:f><c:numCache><c:formatCode>${format ?? "General"}</c:formatCode><c:ptCount val="${entry.values.length}"/>${entry.values.map((value, point) => `<c:pt idx="${point}"><c:v>${value}</c:v></c:pt>`).join("")}</c:numCache></c:numRef></c:val>`;
      const smooth = spec.type === "line" ? '<c:smooth val="0"/>' : "";
      return `<c:ser><c:idx val="${index}"/><c:order val="${index}"/><c:tx><c:strRef><c:f>${xmlText(reference(sheetName, column, headerRow))}</c:f><c:strCache><c:ptCount val="1"/><c:pt idx="0"><c:v>${xmlText(name)}</c:v></c:pt></c:strCache></c:strRef></c:tx>${look}${dataLabels}${categories}${values}${smooth}</c:ser>`;
    })
    .join("");
}

function axes(placement: ChartPlacement, style: ChartStyle): string {
  const { spec } = placement;
  const horizontal = spec.type === "hbar";
  const format = percentFormat(spec);
  const valueFormat =
    format === undefined
      ? '<c:numFmt formatCode="General" sourceLinked="1"/>'
      : `<c:numFmt formatCode="${format.replace(/\.0+/, "")}" sourceLinked="0"/>`;
  const unitTitle =
    spec.unit === undefined || spec.unit === ""
      ? ""
      : `<c:title><c:tx><c:rich><a:bodyPr${horizontal ? "" : ' rot="-5400000" vert="horz"'}/><a:lstStyle/><a:p><a:pPr><a:defRPr sz="900" b="0">${solid(C.muted)}</a:defRPr></a:pPr><a:r><a:rPr lang="en-US" sz="900" b="0">${solid(C.muted)}</a:rPr><a:t>${xmlText(spec.unit)}</a:t></a:r></a:p></c:rich></c:tx><c:overlay val="0"/></c:title>`;
  const category = `<c:catAx><c:axId val="5001"/><c:scaling><c:orientation val="${horizontal ? "maxMin" : "minMax"}"/></c:scaling><c:delete val="0"/><c:axPos val="${horizontal ? "l" : "b"}"/><c:numFmt formatCode="General" sourceLinked="1"/><c:majorTickMark val="none"/><c:minorTickMark val="none"/><c:tickLblPos val="nextTo"/><c:spPr><a:ln w="9525">${solid(C.axis)}</a:ln></c:spPr>${text(style, 900, C.muted)}<c:crossAx val="5002"/><c:crosses val="autoZero"/><c:auto val="1"/><c:lblAlgn val="ctr"/><c:lblOffset val="100"/><c:noMultiLvlLbl val="0"/></c:catAx>`;
  const gridlines = horizontal
    ? ""
    : `<c:majorGridlines><c:spPr><a:ln w="6350">${solid(C.grid)}</a:ln></c:spPr></c:majorGridlines>`;
  const value = `<c:valAx><c:axId val="5002"/><c:scaling><c:orientation val="minMax"/></c:scaling><c:delete val="0"/><c:axPos val="${horizontal ? "b" : "l"}"/>${gridlines}${unitTitle}${valueFormat}<c:majorTickMark val="none"/><c:minorTickMark val="none"/><c:tickLblPos val="${horizontal ? "none" : "nextTo"}"/><c:spPr><a:ln><a:noFill/></a:ln></c:spPr>${text(style, 900, C.muted)}<c:crossAx val="5001"/><c:crosses val="${horizontal ? "max" : "autoZero"}"/><c:crossBetween val="between"/></c:valAx>`;
  return category + value;
}

function plot(placement: ChartPlacement, style: ChartStyle): string {
  const { spec } = placement;
  const several = spec.series.length > 1;
  const ids = '<c:axId val="5001"/><c:axId val="5002"/>';
  switch (spec.type) {
    case "donut":
      return `<c:doughnutChart><c:varyColors val="1"/>${series(placement, style)}<c:firstSliceAng val="0"/><c:holeSize val="66"/></c:doughnutChart>`;
    case "line":
      return `<c:lineChart><c:grouping val="standard"/><c:varyColors val="0"/>${series(placement, style)}<c:marker val="1"/>${ids}</c:lineChart>${axes(placement, style)}`;
    default:
      return `<c:barChart><c:barDir val="${spec.type === "hbar" ? "bar" : "col"}"/><c:grouping val="clustered"/><c:varyColors val="0"/>${series(placement, style)}<c:gapWidth val="${several ? 60 : 90}"/>${several ? '<c:overlap val="-8"/>' : ""}${ids}</c:barChart>${axes(placement, style)}`;
  }
}

export function chartPart(
  placement: ChartPlacement,
  style: ChartStyle = SHEET_CHART_STYLE,
): string {
  const { spec } = placement;
  const legend =
    spec.series.length > 1 || spec.type === "donut"
      ? `<c:legend><c:legendPos val="${spec.type === "donut" ? "r" : "t"}"/><c:overlay val="0"/>${text(style, 900, C.body)}</c:legend>`
      : "";
  return `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><c:roundedCorners val="1"/><c:chart>${title(placement, style)}<c:plotArea><c:layout/>${plot(placement, style)}<c:spPr><a:noFill/><a:ln><a:noFill/></a:ln></c:spPr></c:plotArea>${legend}<c:plotVisOnly val="1"/><c:dispBlanksAs val="gap"/></c:chart><c:spPr>${solid(C.panel)}<a:ln><a:noFill/></a:ln></c:spPr>${text(style, 900, style.textColor)}</c:chartSpace>`;
}
