// Where each chart of a sheet finds its data (the sheet's own table, or columns written beside
// it) and where it is anchored. Every chart is anchored to the right of all written data and
// stacked by its real height, so no chart covers data or another chart.
import type { ReadChart } from "../../charts/read";
import type { Cell, Sheet } from "../../model/workbook";
import { cellNumber, type ColumnFacts } from "../columns";

export type ChartPlacement = {
  sheetIndex: number;
  sheetName: string;
  spec: ReadChart;
  categoryColumn: number;
  seriesColumns: number[];
  headerRow: 1;
  firstRow: 2;
  lastRow: number;
  anchor: { column: number; row: number };
};

/** Columns written beside the table: 1-based column, header text, values below. */
export type WrittenColumn = {
  column: number;
  header: string;
  values: (string | number)[];
  width: number;
  /** The number format of the values (a percent chart's fractions), when not the general one. */
  format?: string;
};

export const EMU_PER_POINT = 12_700;
export const CHART_WIDTH = 5_760_000;
const DEFAULT_ROW_POINTS = 15;

export function chartHeight(chart: ReadChart): number {
  return chart.type === "hbar"
    ? Math.min(4_200_000, 1_000_000 + 330_000 * chart.labels.length)
    : 3_240_000;
}

const key = (text: string) => text.toLowerCase().replace(/[^\p{L}\p{N}]/gu, "");

function cellKey(cell: Cell | undefined): string {
  if (cell === undefined || cell.type === "empty") return "";
  if (cell.type === "formula") return cell.cached === undefined ? "" : cellKey(cell.cached);
  if (cell.type === "number" && cell.written !== undefined) return key(cell.written);
  return key(String(cell.value));
}

/** Whether a cell holds a percentage (its value the fraction). */
function isPercent(cell: Cell | undefined): boolean {
  const shown = cell?.type === "formula" ? cell.cached : cell;
  return shown?.type === "number" && shown.percent === true;
}

/**
 * The number format of a percent chart's values, axis and labels: as many decimals as its most
 * precise percentage (at most 2); none for other charts.
 */
export function percentFormat(chart: ReadChart): string | undefined {
  if (chart.percent !== true) return undefined;
  const places = (value: number) => {
    const text = String(Number((value * 100).toPrecision(15)));
    return /e/i.test(text) ? 2 : (text.split(".")[1]?.length ?? 0);
  };
  const digits = Math.min(
    2,
    Math.max(0, ...chart.series.flatMap((entry) => entry.values.map(places))),
  );
  return digits > 0 ? `0.${"0".repeat(digits)}%` : "0%";
}

function findColumns(sheet: Sheet, facts: readonly ColumnFacts[], chart: ReadChart) {
  const body = sheet.rows.slice(1);
  if (body.length < chart.labels.length || chart.labels.length === 0) return undefined;
  const columns = facts.length;
  let category: number | undefined;
  for (let column = 0; column < columns && category === undefined; column += 1) {
    if (chart.labels.every((label, row) => cellKey(body[row]![column]) === key(label)))
      category = column;
  }
  if (category === undefined) return undefined;
  const series: number[] = [];
  for (const entry of chart.series) {
    const name = key(entry.name);
    let found = sheet.rows[0]!.findIndex(
      (cell, column) => name !== "" && cellKey(cell) === name && facts[column]?.numeric === true,
    );
    if (found < 0) {
      found = facts.findIndex(
        (fact, column) =>
          fact.numeric &&
          entry.values.every((value, row) => {
            const written = cellNumber(body[row]?.[column]);
            return (
              written !== undefined && Math.abs(written - value) <= Math.abs(value) * 1e-9 + 1e-9
            );
          }),
      );
    }
    if (found < 0) return undefined;
    series.push(found);
  }
  // The chart keeps the values of the cells it refers to, a percentage as its fraction, and
  // shows them as percentages when all of them are.
  const values = series.map((column) =>
    chart.labels.map((_, row) => cellNumber(body[row]?.[column]) ?? 0),
  );
  const percent = series.every((column) =>
    chart.labels.every((_, row) => isPercent(body[row]?.[column])),
  );
  const { percent: _read, ...rest } = chart;
  return {
    category: category + 1,
    series: series.map((column) => column + 1),
    chart: {
      ...rest,
      series: chart.series.map((entry, index) => ({ ...entry, values: values[index]! })),
      ...(percent && { percent: true as const }),
    },
  };
}

/** The placements of a sheet's charts and the data columns to write for those not found. */
export function placeCharts(
  sheet: Sheet,
  sheetIndex: number,
  sheetName: string,
  facts: readonly ColumnFacts[],
  charts: readonly ReadChart[],
  rowPoints: (row: number) => number,
): { placements: ChartPlacement[]; written: WrittenColumn[] } {
  let free = facts.length + 1;
  const written: WrittenColumn[] = [];
  const found = charts.map((chart) => {
    const own = findColumns(sheet, facts, chart);
    if (own !== undefined) return own;
    const category = free + 1;
    const titleWidth = Math.min(26, Math.ceil([...(chart.title ?? "")].length / 2) + 4);
    written.push({
      column: category,
      header: chart.title ?? "",
      values: chart.labels,
      width: Math.max(14, titleWidth, ...chart.labels.map((label) => [...label].length + 4)),
    });
    const series = chart.series.map((entry, index) => {
      const header = entry.name || chart.unit || String(index + 1);
      written.push({
        column: category + 1 + index,
        header,
        values: entry.values,
        width: Math.max(14, [...header].length + 4),
        ...(chart.percent === true && { format: percentFormat(chart)! }),
      });
      return category + 1 + index;
    });
    free = category + 1 + chart.series.length;
    return { chart, category, series };
  });
  // Anchored after every written column (leaving one empty), stacked by their heights.
  const anchorColumn = written.length > 0 ? free : facts.length + 1;
  let row = 1;
  const placements = found.map(({ chart, category, series }) => {
    const placement: ChartPlacement = {
      sheetIndex,
      sheetName,
      spec: chart,
      categoryColumn: category,
      seriesColumns: series,
      headerRow: 1,
      firstRow: 2,
      lastRow: 1 + chart.labels.length,
      anchor: { column: anchorColumn, row },
    };
    let covered = 0;
    const height = chartHeight(chart) / EMU_PER_POINT;
    while (covered < height) {
      covered += rowPoints(row + 1) || DEFAULT_ROW_POINTS;
      row += 1;
    }
    row += 1;
    return placement;
  });
  return { placements, written };
}
