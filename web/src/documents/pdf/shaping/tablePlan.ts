// Column widths and a font size for a table at a given width.
import { plainInline } from "../../editor/parseInline";
import type { TableBlock } from "../../model/schema";
import { measureText } from "./draw";
import type { Shaper } from "./shaper";

const NUMBER =
  /^[+\-−±]? ?(?=[\d.,'’ \u00a0\u202f]*\d)[\d.,'’ \u00a0\u202f]+(?: ?(?:%|‰|€|\$|£|°C|°|h|min|ms|s|kg|mg|g|t|km|mm|cm|m|ml|l|x|×))?$/iu;
const SIZES = [9.2, 8.6, 8, 7.4, 7];

/** Whether each column reads as numbers (at least 0.6 of its non-empty body cells). */
export function pdfNumericColumns(table: TableBlock): boolean[] {
  return table.headers.map((_, column) => {
    const cells = table.rows
      .map((row) => plainInline(row[column] ?? "").trim())
      .filter((cell) => cell !== "");
    if (cells.length === 0) return false;
    return cells.filter((cell) => NUMBER.test(cell)).length >= 0.6 * cells.length;
  });
}

export type TablePlan = { size: number; widths: number[] };
export type TablePlanner = {
  minimum: number[];
  preferred: number[];
  plan(width: number): TablePlan | undefined;
};

function widestWord(shaper: Shaper, text: string, tabular: boolean): number {
  return Math.max(
    0,
    ...plainInline(text)
      .split(/\s+/)
      .map((word) => measureText(shaper, word, 10, 500, tabular)),
  );
}

function widestCell(shaper: Shaper, text: string, tabular: boolean): number {
  return Math.max(
    0,
    ...plainInline(text)
      .split("\n")
      .map((line) => measureText(shaper, line, 10, 500, tabular)),
  );
}

const planners = new WeakMap<Shaper, WeakMap<TableBlock, TablePlanner>>();

/** The planner of a table, measured once per shaper. */
export function tablePlanner(shaper: Shaper, table: TableBlock): TablePlanner {
  let known = planners.get(shaper);
  if (known === undefined) {
    known = new WeakMap();
    planners.set(shaper, known);
  }
  let planner = known.get(table);
  if (planner === undefined) {
    planner = makeTablePlanner(shaper, table);
    known.set(table, planner);
  }
  return planner;
}

function makeTablePlanner(shaper: Shaper, table: TableBlock): TablePlanner {
  const numeric = pdfNumericColumns(table);
  const minimum = table.headers.map((header, column) =>
    Math.max(
      widestWord(shaper, header, false),
      ...table.rows.map((row) => widestWord(shaper, row[column] ?? "", numeric[column]!)),
    ),
  );
  const preferred = table.headers.map((header, column) =>
    Math.max(
      widestCell(shaper, header, false),
      ...table.rows.map((row) => widestCell(shaper, row[column] ?? "", numeric[column]!)),
    ),
  );
  const count = table.headers.length;
  const base = count <= 4 ? 9.2 : count <= 6 ? 8.6 : 8;

  function planAt(size: number, width: number): number[] | undefined {
    const r = size / 10;
    const min = minimum.map((value) => Math.min(value * r, 0.45 * width) + 14);
    const pref = preferred.map((value, index) => Math.max(value * r + 14, min[index]!));
    if (min.reduce((sum, value) => sum + value, 0) > width) return undefined;
    const widths: (number | undefined)[] = new Array(count).fill(undefined);
    let remaining = width;
    let left = true;
    while (left) {
      left = false;
      const open = widths
        .map((value, index) => (value === undefined ? index : -1))
        .filter((index) => index >= 0);
      if (open.length === 0) break;
      const share = remaining / open.length;
      for (const index of open) {
        if (pref[index]! <= share) {
          widths[index] = pref[index]!;
          remaining -= pref[index]!;
          left = true;
        }
      }
    }
    let open = widths
      .map((value, index) => (value === undefined ? index : -1))
      .filter((index) => index >= 0);
    let changed = true;
    while (changed && open.length > 0) {
      changed = false;
      const total = open.reduce((sum, index) => sum + pref[index]!, 0);
      for (const index of open) {
        const share = (remaining * pref[index]!) / total;
        if (share < min[index]!) {
          widths[index] = min[index]!;
          remaining -= min[index]!;
          changed = true;
        }
      }
      open = widths
        .map((value, index) => (value === undefined ? index : -1))
        .filter((index) => index >= 0);
    }
    const total = open.reduce((sum, index) => sum + pref[index]!, 0);
    for (const index of open) widths[index] = (remaining * pref[index]!) / total;
    const sum = widths.reduce<number>((accumulated, value) => accumulated + (value ?? 0), 0);
    return widths.map((value) => ((value ?? 0) * width) / sum);
  }

  return {
    minimum,
    preferred,
    plan(width) {
      for (const size of SIZES) {
        if (size > base) continue;
        const widths = planAt(size, width);
        if (widths !== undefined) return { size, widths };
      }
      return undefined;
    },
  };
}
