// A workbook as an XLSX file in the application's sheet design: frozen styled header, number
// formats, summary rows, data bars, notes under the table, print setup and footer.
import ExcelJS from "exceljs";
import { currentLanguage, localized } from "../../i18n/language";
import { CALLOUT_COLORS } from "../charts/callout";
import { readChartBlock, type ReadChart } from "../charts/read";
import { chartWarning } from "../charts/warnings";
import { parseInline } from "../editor/parseInline";
import {
  WorkbookSchema,
  type Cell,
  type Sheet,
  type SheetNote,
  type Workbook,
} from "../model/workbook";
import { isSummaryRow } from "../polish/recognise";
import { DOCUMENT_THEME } from "../theme/theme";
import { exportFileName } from "../worker/export/fileName";
import { EXPORT_MESSAGES, ExportError, type ExportFile } from "../worker/export/messages";
import { addCharts } from "./charts/addCharts";
import { chartHeight, EMU_PER_POINT, placeCharts, type ChartPlacement } from "./charts/placements";
import { beforeSpreadsheetDays, dateFormat, shownDateText } from "../numbers/dates";
import { cellNumber, columnFacts, numberFormat, type ColumnFacts } from "./columns";
import { writableSheetNames } from "./sheetNames";

export const MIME_XLSX = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

const argb = (color: string) => `FF${color.replace("#", "").toUpperCase()}`;
const C = Object.fromEntries(
  Object.entries(DOCUMENT_THEME.colors).map(([name, color]) => [name, argb(color)]),
) as Record<keyof typeof DOCUMENT_THEME.colors, string>;
const FONT = DOCUMENT_THEME.fonts.sheet;

const NO_STORED_VALUE = { de: " (kein gespeicherter Wert)", en: " (no stored value)" };

function formulaWarning(count: number): string {
  return localized({
    de: `${count} Formelzellen wurden als gespeicherte Werte exportiert. Formeln werden nicht übernommen oder neu berechnet.`,
    en: `${count === 1 ? "1 formula cell was exported as its stored value" : `${count} formula cells were exported as their stored values`}. Formulas are not carried over or recalculated.`,
  });
}

function cellValue(cell: Cell): ExcelJS.CellValue {
  switch (cell.type) {
    case "empty":
      return null;
    case "date":
      // A day before March 1900 has no serial every program reads alike: it stays as written.
      return beforeSpreadsheetDays(cell.value)
        ? shownDateText(cell, currentLanguage())
        : new Date(cell.value);
    case "error":
      return cell.value;
    case "formula":
      return cell.cached === undefined ? null : cellValue(cell.cached);
    default:
      return cell.value;
  }
}

function cellText(cell: Cell | undefined): string {
  if (cell === undefined || cell.type === "empty") return "";
  if (cell.type === "formula")
    return cell.cached === undefined ? `=${cell.formula}` : cellText(cell.cached);
  if (cell.type === "number" && cell.written !== undefined) return cell.written;
  if (cell.type === "date") return shownDateText(cell, currentLanguage());
  return String(cell.value);
}

const longestLine = (text: string) =>
  Math.max(0, ...text.split("\n").map((line) => [...line].length));

function richText(text: string, base: Partial<ExcelJS.Font>): ExcelJS.RichText[] {
  return parseInline(text).map((node) => {
    if (node.type !== "text") return { text: "\n", font: base };
    const marks = node.marks ?? [];
    const bold = marks.some((mark) => mark.type === "bold");
    const italic = marks.some((mark) => mark.type === "italic");
    return {
      text: node.text,
      font: {
        ...base,
        ...(bold && { bold: true, color: { argb: C.ink } }),
        ...(italic && { italic: true }),
      },
    };
  });
}

function lineCount(text: string, perLine: number, indent: number): number {
  return text
    .split("\n")
    .reduce((sum, part) => sum + Math.max(1, Math.ceil(([...part].length + indent) / perLine)), 0);
}

const BASE_FONT: Partial<ExcelJS.Font> = { name: FONT, size: 11, color: { argb: C.body } };

/** Notes in merged rows two rows below the data, over the data columns widened to about 96. */
function writeNotes(
  sheet: ExcelJS.Worksheet,
  notes: readonly SheetNote[],
  start: number,
  given: number,
) {
  const width = (column: number) => sheet.getColumn(column).width ?? 8.43;
  let columns = Math.max(1, given);
  let total = Array.from({ length: columns }, (_, index) => width(index + 1)).reduce(
    (a, b) => a + b,
    0,
  );
  while (total < 96 && columns < 40) {
    columns += 1;
    total += width(columns);
  }
  const perLine = Math.max(24, total * 1.02);
  let row = start;
  notes.forEach((note, position) => {
    if (note.kind === "title" && position > 0) row += 1;
    sheet.mergeCells(row, 1, row, columns);
    const cell = sheet.getCell(row, 1);
    const line = sheet.getRow(row);
    if (note.kind === "title") {
      cell.value = {
        richText: richText(note.text, { ...BASE_FONT, size: 16, color: { argb: C.ink } }),
      };
      cell.alignment = { vertical: "bottom", wrapText: true };
      for (let column = 1; column <= columns; column += 1)
        sheet.getCell(row, column).border = { bottom: { style: "thin", color: { argb: C.line } } };
      line.height = Math.max(36, lineCount(note.text, perLine, 0) * 22 + 14);
    } else if (note.kind === "callout") {
      const tone = CALLOUT_COLORS[note.tone ?? "note"];
      const label: ExcelJS.RichText[] =
        note.label === undefined
          ? []
          : [
              { text: "● ", font: { ...BASE_FONT, size: 9, color: { argb: argb(tone.color) } } },
              {
                text: `${note.label}\n`,
                font: { ...BASE_FONT, size: 10, bold: true, color: { argb: argb(tone.ink) } },
              },
            ];
      cell.value = { richText: [...label, ...richText(note.text, BASE_FONT)] };
      cell.alignment = { vertical: "middle", wrapText: true, indent: 1 };
      for (let column = 1; column <= columns; column += 1)
        sheet.getCell(row, column).fill = {
          type: "pattern",
          pattern: "solid",
          fgColor: { argb: argb(tone.tint) },
        };
      line.height =
        (lineCount(note.text, perLine, 4) + (note.label === undefined ? 0 : 1)) * 15 + 22;
      row += 1;
    } else {
      const prefix = note.kind === "item" && note.label !== undefined ? `${note.label}  ` : "";
      cell.value = {
        richText: [
          ...(prefix === ""
            ? []
            : [{ text: prefix, font: { ...BASE_FONT, color: { argb: C.muted } } }]),
          ...richText(note.text, BASE_FONT),
        ],
      };
      cell.alignment = {
        vertical: "top",
        wrapText: true,
        ...(note.kind === "item" && { indent: 1 }),
      };
      line.height = lineCount(note.text, perLine, [...prefix].length + 3) * 15 + 5;
    }
    row += 1;
  });
}

function dataBarColumn(sheet: Sheet, facts: readonly ColumnFacts[]): number | undefined {
  let best: number | undefined;
  facts.forEach((fact, column) => {
    if (column === 0 || !fact.numeric || fact.index) return;
    if (best === undefined || fact.distinct > facts[best]!.distinct) best = column;
  });
  if (best === undefined) return undefined;
  return best;
}

function addDataBar(
  target: ExcelJS.Worksheet,
  sheet: Sheet,
  facts: readonly ColumnFacts[],
  design: boolean,
) {
  if (!design) return;
  const column = dataBarColumn(sheet, facts);
  if (column === undefined) return;
  let last = sheet.rows.length;
  while (last > 2 && isSummaryRow(cellText(sheet.rows[last - 1]![0]))) last -= 1;
  if (last < 3) return;
  const numbers = sheet.rows
    .slice(1, last)
    .map((row) => cellNumber(row[column]))
    .filter((value) => value !== undefined);
  if (numbers.length === 0) return;
  const largest = Math.max(...numbers);
  const smallest = Math.min(...numbers);
  if (smallest < 0 || largest <= 0 || (largest - smallest) / largest < 0.15) return;
  const letter = target.getColumn(column + 1).letter;
  target.addConditionalFormatting({
    ref: `${letter}2:${letter}${last}`,
    rules: [
      {
        type: "dataBar",
        priority: 1,
        gradient: false,
        minLength: 0,
        maxLength: 100,
        cfvo: [{ type: "num", value: 0 }, { type: "max" }],
        color: { argb: C.accentSoft },
      } as ExcelJS.DataBarRuleType,
    ],
  });
}

type SheetCharts = { index: number; name: string; charts: readonly ReadChart[] };

/** Writes the chart data columns beside the table; answers the placements and the rows used. */
function chartData(
  target: ExcelJS.Worksheet,
  sheet: Sheet,
  facts: readonly ColumnFacts[],
  charts: SheetCharts,
) {
  const rowPoints = (row: number) => (row === 1 ? 30 : row <= sheet.rows.length ? 24 : 15);
  const { placements, written } = placeCharts(
    sheet,
    charts.index,
    charts.name,
    facts,
    charts.charts,
    rowPoints,
  );
  for (const column of written) {
    const header = target.getCell(1, column.column);
    header.value = column.header;
    header.font = { name: FONT, size: 10, color: { argb: C.muted } };
    header.alignment = { vertical: "bottom", wrapText: true };
    header.border = { bottom: { style: "thin", color: { argb: C.ink } } };
    column.values.forEach((value, row) => {
      const cell = target.getCell(row + 2, column.column);
      cell.value = value;
      if (column.format !== undefined) cell.numFmt = column.format;
    });
    target.getColumn(column.column).width = column.width;
  }
  const last = placements.at(-1);
  const chartRows =
    last === undefined
      ? 0
      : last.anchor.row + Math.ceil(chartHeight(last.spec) / EMU_PER_POINT / 15) + 1;
  const lastColumn = Math.max(0, ...written.map((column) => column.column));
  return { placements, chartRows, lastColumn };
}

function design(
  target: ExcelJS.Worksheet,
  sheet: Sheet,
  isDesign: boolean,
  charts: SheetCharts,
): ChartPlacement[] {
  const columns = Math.max(1, ...sheet.rows.map((row) => row.length));
  const facts = columnFacts(sheet, columns);
  const labelColumn = columns > 1 && !facts[0]!.numeric;
  sheet.rows.forEach((row, index) => {
    const line = target.getRow(index + 1);
    const header = index === 0;
    const summary = !header && isSummaryRow(cellText(row[0]));
    line.height = header ? 30 : 24;
    for (let column = 0; column < columns; column += 1) {
      const cell = line.getCell(column + 1);
      const fact = facts[column]!;
      const right = fact.numeric ? "right" : "left";
      if (header) {
        cell.font = { name: FONT, size: 10, color: { argb: C.muted } };
        cell.alignment = { vertical: "bottom", horizontal: right, wrapText: true, indent: 1 };
        cell.border = { bottom: { style: "thin", color: { argb: C.ink } } };
        continue;
      }
      const label = labelColumn && column === 0;
      const strong = summary || label || fact.numeric;
      cell.font = {
        name: FONT,
        size: 11,
        color: { argb: strong ? C.ink : C.body },
        ...((summary || label) && { bold: true }),
      };
      cell.alignment = { vertical: "middle", horizontal: right, wrapText: true, indent: 1 };
      cell.border = { bottom: { style: "thin", color: { argb: C.line } } };
      if (summary) cell.fill = { type: "pattern", pattern: "solid", fgColor: { argb: C.panel } };
      const format = fact.numeric ? numberFormat(row[column], fact) : undefined;
      if (format !== undefined) cell.numFmt = format;
    }
  });
  for (let column = 0; column < columns; column += 1) {
    const widest = Math.max(
      0,
      ...sheet.rows.map(
        (row, index) => longestLine(cellText(row[column])) * (index === 0 ? 1.15 : 1),
      ),
    );
    target.getColumn(column + 1).width = Math.min(46, Math.max(12, Math.ceil(widest + 6)));
  }
  if (sheet.rows.length >= 3) {
    target.autoFilter = { from: { row: 1, column: 1 }, to: { row: 1, column: columns } };
  }
  addDataBar(target, sheet, facts, isDesign);
  const placed = chartData(target, sheet, facts, charts);
  if (sheet.notes !== undefined && sheet.notes.length > 0) {
    // Below the data, or below the charts when they reach lower, so nothing is covered.
    writeNotes(target, sheet.notes, Math.max(sheet.rows.length, placed.chartRows) + 2, columns);
  }
  const usedColumns = Math.max(columns, placed.lastColumn);
  const used = Array.from(
    { length: usedColumns },
    (_, column) => target.getColumn(column + 1).width ?? 8.43,
  );
  const wide = placed.placements.length > 0 || used.reduce((a, b) => a + b, 0) > 100;
  target.pageSetup = {
    paperSize: 9,
    orientation: wide ? "landscape" : "portrait",
    fitToPage: true,
    fitToWidth: 1,
    fitToHeight: 0,
    margins: { left: 0.55, right: 0.55, top: 0.6, bottom: 0.7, header: 0.3, footer: 0.35 },
    printTitlesRow: "1:1",
  };
  target.headerFooter = {
    oddFooter: `&L&"${FONT},Bold"&8Tavro&"${FONT},Regular"   &A&R&"${FONT},Regular"&8&P / &N`,
  };
  return placed.placements;
}

// A chart whose sheet the workbook does not have.
const NO_SHEET = (sheet: string) => ({
  de: `Das Tabellenblatt „${sheet}“ fehlt.`,
  en: `the sheet “${sheet}” does not exist.`,
});

/** The workbook's charts of each sheet (design workbooks only), and a warning for each left out. */
function workbookCharts(workbook: Workbook): {
  charts: Map<string, ReadChart[]>;
  warnings: string[];
} {
  const charts = new Map<string, ReadChart[]>();
  const warnings: string[] = [];
  if (workbook.design !== "tavro") return { charts, warnings };
  const names = new Set(workbook.sheets.map((sheet) => sheet.name));
  (workbook.charts ?? []).forEach((stored, index) => {
    // A kept chart holds read numbers, which read the same in either language.
    const reading = readChartBlock(JSON.stringify(stored.spec), "en");
    if ("problem" in reading) {
      warnings.push(chartWarning(reading.problem.title, index + 1, reading.problem.reason));
    } else if (!names.has(stored.sheet)) {
      warnings.push(chartWarning(reading.chart.title, index + 1, NO_SHEET(stored.sheet)));
    } else if (reading.chart.type !== "stats") {
      charts.set(stored.sheet, [...(charts.get(stored.sheet) ?? []), reading.chart]);
    }
  });
  return { charts, warnings };
}

export async function xlsxExport(input: Workbook): Promise<ExportFile> {
  const parsed = WorkbookSchema.safeParse(input);
  if (!parsed.success) throw new ExportError(EXPORT_MESSAGES.invalidWorkbook);
  const workbook = parsed.data;
  const book = new ExcelJS.Workbook();
  book.creator = "Tavro";
  book.created = new Date();
  const isDesign = workbook.design === "tavro";
  const names = writableSheetNames(workbook.sheets.map((sheet) => sheet.name));
  let formulas = 0;
  const placements: ChartPlacement[] = [];
  const kept = workbookCharts(workbook);
  const targets = workbook.sheets.map((sheet, index) => {
    const target = book.addWorksheet(names[index]!, {
      views: [{ state: "frozen", ySplit: 1, showGridLines: false }],
      properties: { tabColor: { argb: index === 0 ? C.ink : C.faint } },
      state: sheet.hidden ? "hidden" : "visible",
    });
    sheet.rows.forEach((row, rowIndex) => {
      row.forEach((cell, column) => {
        const target_ = target.getCell(rowIndex + 1, column + 1);
        if (cell.type === "formula") {
          formulas += 1;
          target_.value =
            cell.cached === undefined
              ? `=${cell.formula}${localized(NO_STORED_VALUE)}`
              : cellValue(cell.cached);
        } else {
          target_.value = cellValue(cell);
        }
        const shown = cell.type === "formula" ? cell.cached : cell;
        // A date shows as it was written or formatted ("01.12.2026", "1. Dez 2026", seconds
        // kept); a plain day ("2026-12-14") shows no time it was not written with.
        if (shown?.type === "date" && !beforeSpreadsheetDays(shown.value)) {
          target_.numFmt = dateFormat(shown);
        }
        // A number shows as it was written also outside a numeric column: "2,0", "1,602E-19",
        // "4123456" (the general format would cut decimals and turn long numbers to e-notation).
        const format = numberFormat(cell);
        if (format !== undefined) target_.numFmt = format;
        target_.alignment = { vertical: "top", wrapText: true };
      });
    });
    placements.push(
      ...design(target, sheet, isDesign, {
        index,
        name: names[index]!,
        charts: kept.charts.get(sheet.name) ?? [],
      }),
    );
    return target;
  });
  if (targets.every((target) => target.state !== "visible")) targets[0]!.state = "visible";
  // Office programs ask to repair a file whose open tab is a hidden sheet.
  const activeTab = Math.max(
    0,
    targets.findIndex((target) => target.state === "visible"),
  );
  book.views = [
    {
      x: 0,
      y: 0,
      width: 20_000,
      height: 12_000,
      firstSheet: activeTab,
      activeTab,
      visibility: "visible",
    },
  ];
  // A workbook made from a result carries what it left out of the result (its charts).
  const warnings = [
    ...(isDesign ? workbook.warnings : []),
    ...kept.warnings,
    ...(formulas > 0 ? [formulaWarning(formulas)] : []),
  ];
  const bytes = addCharts(new Uint8Array(await book.xlsx.writeBuffer()), placements);
  return {
    name: exportFileName(workbook.name.replace(/\.(?:csv|xlsx)$/i, ""), "xlsx"),
    bytes,
    mime: MIME_XLSX,
    ...(warnings.length > 0 && { warnings }),
  };
}
