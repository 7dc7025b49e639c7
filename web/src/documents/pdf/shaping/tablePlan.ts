// Column widths and a font size for a table at a given width. A number, date or identifier is
// never broken inside its characters: its column is at least as wide as it, and a table too wide
// for that is set in column groups that each repeat the first column.
import { plainInline } from "../../editor/parseInline";
import type { TableBlock } from "../../model/schema";
import { isSummaryRow } from "../../polish/recognise";
import { DOCUMENT_THEME } from "../../theme/theme";
import { inlineRuns, words } from "./lines";
import { runStyle, type Shaper } from "./shaper";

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
/** One part of a table set in column groups: its columns (the first always 0) and their widths. */
export type ColumnGroup = { columns: number[]; widths: number[] };
export type TablePlanner = {
  /** The widest unbreakable piece of each column at size 10. */
  minimum: number[];
  preferred: number[];
  plan(width: number): TablePlan | undefined;
  /** Column groups that each fit `width` at one common size, for a table `plan` cannot fit. */
  split(width: number): { size: number; groups: ColumnGroup[] } | undefined;
};

const MEASURE_SIZE = 10;
const PADDING = 14;
/** A word without digits wider than this share of the table may wrap inside (a long address). */
const PROSE_WORD_SHARE = 0.45;
const DIGIT = /\p{Nd}/u;
/** A hair of room, so that a word as wide as its column is not split by a rounding error. */
const ROUNDING_ROOM = 0.01;

type CellWidths = { atom: number; prose: number; whole: number };

/**
 * The widths of one cell at the measuring size, as the line breaker will see it: `atom` is its
 * widest word holding a digit (a whole numeric cell counts as one word, "1 234,56" included),
 * `prose` its widest other word and `whole` its widest line.
 */
function cellWidths(shaper: Shaper, text: string, weight: 400 | 500 | 600, tabular: boolean) {
  const style = runStyle(DOCUMENT_THEME.colors.ink, weight, false, tabular);
  const items = words(shaper, inlineRuns(shaper, text, style), MEASURE_SIZE);
  const result: CellWidths = { atom: 0, prose: 0, whole: 0 };
  let line = 0;
  for (const item of items) {
    if (item.kind === "break") {
      result.whole = Math.max(result.whole, line);
      line = 0;
      continue;
    }
    line += item.width;
    if (item.kind !== "word") continue;
    const digits = item.runs.some((run) => run.kind === "text" && DIGIT.test(run.text));
    if (digits) result.atom = Math.max(result.atom, item.width);
    else result.prose = Math.max(result.prose, item.width);
  }
  result.whole = Math.max(result.whole, line);
  if (NUMBER.test(plainInline(text).trim())) result.atom = Math.max(result.atom, result.whole);
  return result;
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
  // Measured in at least the medium face, and in the bold one for bold and summary cells, so
  // that no drawn cell is wider than its measure.
  const cells = table.headers.map((header, column) => [
    cellWidths(shaper, header, 500, false),
    ...table.rows.map((row) =>
      cellWidths(
        shaper,
        row[column] ?? "",
        isSummaryRow(row[0] ?? "") ? 600 : 500,
        numeric[column]!,
      ),
    ),
  ]);
  const widest = (column: CellWidths[], key: keyof CellWidths) =>
    Math.max(0, ...column.map((cell) => cell[key]));
  const atoms = cells.map((column) => widest(column, "atom"));
  const prose = cells.map((column) => widest(column, "prose"));
  const minimum = atoms.map((atom, column) => Math.max(atom, prose[column]!));
  const preferred = cells.map((column) => widest(column, "whole"));
  const all = table.headers.map((_, column) => column);
  const base = all.length <= 4 ? 9.2 : all.length <= 6 ? 8.6 : 8;
  const sizes = SIZES.filter((size) => size <= base);

  /** The least width of a column at a size; only a word wider than the table may be broken. */
  const least = (column: number, size: number, width: number) => {
    const r = size / MEASURE_SIZE;
    const word = Math.max(
      atoms[column]! * r,
      Math.min(prose[column]! * r, PROSE_WORD_SHARE * width),
    );
    return Math.min(word + ROUNDING_ROOM, width - PADDING) + PADDING;
  };

  function planAt(size: number, width: number, columns: readonly number[]): number[] | undefined {
    const r = size / MEASURE_SIZE;
    const min = columns.map((column) => least(column, size, width));
    const pref = columns.map((column, index) =>
      Math.max(preferred[column]! * r + PADDING, min[index]!),
    );
    if (min.reduce((sum, value) => sum + value, 0) > width) return undefined;
    return shareWidth(width, min, pref);
  }

  return {
    minimum,
    preferred,
    plan(width) {
      for (const size of sizes) {
        const widths = planAt(size, width, all);
        if (widths !== undefined) return { size, widths };
      }
      return undefined;
    },
    split(width) {
      const smallest = sizes[sizes.length - 1]!;
      const need = all.map((column) => least(column, smallest, width));
      const greedy = greedyGroups(need, width);
      if (greedy.length < 2) return undefined;
      const groups = evenGroups(need, width, greedy.length) ?? greedy;
      for (const size of sizes) {
        const planned = groups.map((columns) => planAt(size, width, columns));
        if (planned.every((widths) => widths !== undefined)) {
          return {
            size,
            groups: groups.map((columns, index) => ({ columns, widths: planned[index]! })),
          };
        }
      }
      return undefined;
    },
  };
}

/**
 * Widths adding up to `width`, each at least its minimum: columns whose preferred width fits an
 * even share keep it, the others share the rest in proportion to their preferred widths.
 */
function shareWidth(width: number, min: readonly number[], pref: readonly number[]): number[] {
  const count = min.length;
  const widths: (number | undefined)[] = new Array(count).fill(undefined);
  const openColumns = () =>
    widths.map((value, index) => (value === undefined ? index : -1)).filter((index) => index >= 0);
  let remaining = width;
  let left = true;
  while (left) {
    left = false;
    const open = openColumns();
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
  let open = openColumns();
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
    open = openColumns();
  }
  const total = open.reduce((sum, index) => sum + pref[index]!, 0);
  for (const index of open) widths[index] = (remaining * pref[index]!) / total;
  const sum = widths.reduce<number>((accumulated, value) => accumulated + (value ?? 0), 0);
  return keepMinimums(
    widths.map((value) => ((value ?? 0) * width) / sum),
    min,
  );
}

/**
 * Scaling to the width can push columns below their minimum when the sharing overran it: those
 * take their minimum back from the slack of the others, in proportion to it.
 */
function keepMinimums(widths: number[], min: readonly number[]): number[] {
  const deficit = widths.reduce((sum, value, index) => sum + Math.max(0, min[index]! - value), 0);
  if (deficit <= 0) return widths;
  const slack = widths.reduce((sum, value, index) => sum + Math.max(0, value - min[index]!), 0);
  return widths.map((value, index) =>
    value <= min[index]! ? min[index]! : value - ((value - min[index]!) * deficit) / slack,
  );
}

/** Groups of the first column and as many following columns as fit, in order. */
function greedyGroups(need: readonly number[], width: number): number[][] {
  const groups: number[][] = [];
  let group = [0];
  let used = need[0]!;
  for (let column = 1; column < need.length; column += 1) {
    if (group.length > 1 && used + need[column]! > width) {
      groups.push(group);
      group = [0];
      used = need[0]!;
    }
    group.push(column);
    used += need[column]!;
  }
  groups.push(group);
  return groups;
}

/**
 * `count` groups of about equal width, so that the last group is not a stub: a column goes to the
 * group in whose even share its middle falls. None when a group would not fit.
 */
function evenGroups(need: readonly number[], width: number, count: number): number[][] | undefined {
  const share = need.slice(1).reduce((sum, value) => sum + value, 0) / count;
  const groups: number[][] = [[0]];
  let before = 0;
  for (let column = 1; column < need.length; column += 1) {
    const middle = before + need[column]! / 2;
    const index = Math.min(count - 1, Math.floor(middle / share));
    while (groups.length <= index) groups.push([0]);
    groups[groups.length - 1]!.push(column);
    before += need[column]!;
  }
  const fits = groups.every(
    (group) => group.length > 1 && group.reduce((sum, column) => sum + need[column]!, 0) <= width,
  );
  return fits && groups.length === count ? groups : undefined;
}
