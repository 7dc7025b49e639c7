// The charts added to the written XLSX package: chart, drawing and relationship parts, their
// content types, and a drawing element in each worksheet that has charts.
import { strFromU8, strToU8, unzipSync, zipSync, type Zippable } from "fflate";
import { chartPart, xmlText } from "./chartXml";
import { CHART_WIDTH, chartHeight, type ChartPlacement } from "./placements";

const CHART_TYPE = "application/vnd.openxmlformats-officedocument.drawingml.chart+xml";
const DRAWING_TYPE = "application/vnd.openxmlformats-officedocument.drawing+xml";
const REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const DRAWING_REL = `${REL}/drawing`;
const CHART_REL = `${REL}/chart`;
const AFTER_DRAWING =
  /<(?:legacyDrawing|legacyDrawingHF|drawingHF|picture|oleObjects|controls|webPublishItems|tableParts|extLst)\b/;

function drawingPart(charts: { placement: ChartPlacement; number: number }[]): string {
  const anchors = charts
    .map(({ placement, number }, position) => {
      const name = placement.spec.title ? xmlText(placement.spec.title) : `Chart ${number}`;
      return `<xdr:oneCellAnchor><xdr:from><xdr:col>${placement.anchor.column}</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>${placement.anchor.row}</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx="${CHART_WIDTH}" cy="${chartHeight(placement.spec)}"/><xdr:graphicFrame macro=""><xdr:nvGraphicFramePr><xdr:cNvPr id="${number + 1}" name="${name}"/><xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr><xdr:xfrm><a:off x="0" y="0"/><a:ext cx="0" cy="0"/></xdr:xfrm><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/chart"><c:chart xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" r:id="rId${position + 1}"/></a:graphicData></a:graphic></xdr:graphicFrame><xdr:clientData/></xdr:oneCellAnchor>`;
    })
    .join("");
  return `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<xdr:wsDr xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="${REL}">${anchors}</xdr:wsDr>`;
}

function withDrawing(sheet: string, id: string): string {
  let xml = sheet;
  if (!/<worksheet\b[^>]*xmlns:r=/.test(xml))
    xml = xml.replace(/<worksheet\b/, `<worksheet xmlns:r="${REL}"`);
  const element = `<drawing r:id="${id}"/>`;
  const end = Math.max(
    xml.lastIndexOf("</sheetData>"),
    xml.lastIndexOf("</conditionalFormatting>"),
  );
  const rest = end < 0 ? "" : xml.slice(end);
  const match = AFTER_DRAWING.exec(rest);
  if (match !== null && end >= 0) {
    const at = end + match.index;
    return `${xml.slice(0, at)}${element}${xml.slice(at)}`;
  }
  return xml.replace("</worksheet>", `${element}</worksheet>`);
}

/** The package with the charts added; unchanged when there are none. */
export function addCharts(bytes: Uint8Array, placements: readonly ChartPlacement[]): Uint8Array {
  if (placements.length === 0) return bytes;
  const files = unzipSync(bytes);
  const read = (path: string) => (files[path] === undefined ? undefined : strFromU8(files[path]));
  const write = (path: string, text: string) => {
    files[path] = strToU8(text);
  };
  let types = read("[Content_Types].xml")!;
  const override = (part: string, type: string) => {
    types = types.replace(
      "</Types>",
      `<Override PartName="${part}" ContentType="${type}"/></Types>`,
    );
  };
  const bySheet = new Map<number, ChartPlacement[]>();
  for (const placement of placements) {
    bySheet.set(placement.sheetIndex, [...(bySheet.get(placement.sheetIndex) ?? []), placement]);
  }
  let drawing = 0;
  let chart = 0;
  for (const [sheetIndex, charts] of [...bySheet].sort(([a], [b]) => a - b)) {
    const sheetPath = `xl/worksheets/sheet${sheetIndex + 1}.xml`;
    const sheet = read(sheetPath);
    if (sheet === undefined) continue;
    drawing += 1;
    const numbered = charts.map((placement) => ({ placement, number: (chart += 1) }));
    for (const { placement, number } of numbered) {
      write(`xl/charts/chart${number}.xml`, chartPart(placement));
      override(`/xl/charts/chart${number}.xml`, CHART_TYPE);
    }
    write(`xl/drawings/drawing${drawing}.xml`, drawingPart(numbered));
    write(
      `xl/drawings/_rels/drawing${drawing}.xml.rels`,
      `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">${numbered.map(({ number }, position) => `<Relationship Id="rId${position + 1}" Type="${CHART_REL}" Target="../charts/chart${number}.xml"/>`).join("")}</Relationships>`,
    );
    override(`/xl/drawings/drawing${drawing}.xml`, DRAWING_TYPE);
    const id = `rIdTavroDrawing${drawing}`;
    const relsPath = `xl/worksheets/_rels/sheet${sheetIndex + 1}.xml.rels`;
    const relationship = `<Relationship Id="${id}" Type="${DRAWING_REL}" Target="../drawings/drawing${drawing}.xml"/>`;
    const rels =
      read(relsPath) ??
      '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"></Relationships>';
    write(relsPath, rels.replace("</Relationships>", `${relationship}</Relationships>`));
    write(sheetPath, withDrawing(sheet, id));
  }
  write("[Content_Types].xml", types);
  const zippable: Zippable = {};
  for (const [path, data] of Object.entries(files)) zippable[path] = [data, { level: 6 }];
  return zipSync(zippable);
}
