// Exact statistics over a spreadsheet material: describe its columns, aggregate a column
// (optionally per group), or list rows, with an optional filter.
import { formatNumber } from "../../i18n/format";
import { currentLanguage, localeTag, localized, type LocalizedText } from "../../i18n/language";
import { isolatedName } from "../../i18n/shownName";
import { lowerDe } from "../text";
import { findSource, textArg, unknownSource, wholeArg } from "./args";
import {
  findColumn,
  markdownTable,
  readSheet,
  showNumber,
  statistics,
  type Statistics,
  type TableCell,
  type TableView,
} from "./tableData";
import { ToolError, type AgentTool, type ToolArguments, type ToolContext } from "./types";

const AGGREGATES = ["sum", "mean", "count", "min", "max", "median"] as const;
type Aggregate = (typeof AGGREGATES)[number];
const FILTER_OPERATIONS = ["equals", "contains", "gt", "lt"] as const;
type FilterOperation = (typeof FILTER_OPERATIONS)[number];

const ARGUMENT_TEXT = 120;
const FILTER_VALUE = 200;
const MAX_LIMIT = 30;
const FREQUENT = 4;
const FREQUENT_TEXT = 40;

const ROLES: Readonly<Record<string, LocalizedText>> = {
  filter: { de: "Filter", en: "filter" },
  value: { de: "Wert", en: "value" },
  group: { de: "Gruppe", en: "group" },
  sort: { de: "Sortierung", en: "sort" },
};

function column(view: TableView, argument: string, role: keyof typeof ROLES): number {
  const index = findColumn(view, argument);
  if (index !== undefined) return index;
  throw new ToolError(
    localized({
      de: `Spalte „${argument}“ (${localized(ROLES[role]!)}) nicht gefunden. Vorhanden: ${view.names.join(", ")}`,
      en: `Column “${argument}” (${localized(ROLES[role]!)}) not found. Available: ${view.names.join(", ")}`,
    }),
  );
}

function oneOf<T extends string>(value: string, allowed: readonly T[]): T | undefined {
  return (allowed as readonly string[]).includes(value) ? (value as T) : undefined;
}

function limitArg(args: ToolArguments): number {
  const limit = wholeArg(args, "limit");
  return limit === undefined ? MAX_LIMIT : Math.min(MAX_LIMIT, Math.max(1, limit));
}

function matches(cell: TableCell, operation: FilterOperation, value: string): boolean {
  if (operation === "gt" || operation === "lt") {
    const wanted = Number(value.replace(",", "."));
    if (cell.number === undefined || value.trim() === "" || !Number.isFinite(wanted)) return false;
    return operation === "gt" ? cell.number > wanted : cell.number < wanted;
  }
  const display = lowerDe(cell.display);
  const lowered = lowerDe(value);
  return operation === "contains" ? display.includes(lowered) : display === lowered;
}

function aggregate(fn: Aggregate, cells: readonly TableCell[]): { value: number; n: number } {
  if (fn === "count") {
    const n = cells.filter((cell) => cell.display !== "").length;
    return { value: n, n };
  }
  const numbers = cells.flatMap((cell) => (cell.number === undefined ? [] : [cell.number]));
  const stats: Statistics = statistics(numbers);
  return { value: stats[fn], n: stats.count };
}

function count(value: number, one: LocalizedText, many: LocalizedText): string {
  return `${formatNumber(value)} ${localized(value === 1 ? one : many)}`;
}

function describeColumn(view: TableView, index: number): string {
  const cells = view.rows.map((row) => row[index]!).filter((cell) => cell.display !== "");
  const numbers = cells.flatMap((cell) => (cell.number === undefined ? [] : [cell.number]));
  const head = `- ${view.names[index]} (${view.letters[index]})`;
  if (numbers.length > 0 && numbers.length * 2 >= cells.length) {
    const stats = statistics(numbers);
    return [
      head,
      localized({ de: "Zahlen", en: "numbers" }),
      `n=${stats.count}`,
      `${localized({ de: "Summe", en: "sum" })} ${showNumber(stats.sum)}`,
      `${localized({ de: "Mittel", en: "mean" })} ${showNumber(stats.mean)}`,
      `${localized({ de: "Median", en: "median" })} ${showNumber(stats.median)}`,
      `min ${showNumber(stats.min)}`,
      `max ${showNumber(stats.max)}`,
    ].join(" · ");
  }
  const frequency = new Map<string, number>();
  for (const cell of cells) frequency.set(cell.display, (frequency.get(cell.display) ?? 0) + 1);
  const frequent = [...frequency.entries()]
    .sort((a, b) => b[1] - a[1])
    .slice(0, FREQUENT)
    .map(([value, times]) => `${value.slice(0, FREQUENT_TEXT)} (${times})`);
  const parts = [
    head,
    "Text",
    count(cells.length, { de: "Wert", en: "value" }, { de: "Werte", en: "values" }),
    `${formatNumber(frequency.size)} ${localized({ de: "verschiedene", en: "distinct" })}`,
  ];
  if (frequent.length > 0) {
    parts.push(`${localized({ de: "häufig", en: "frequent" })}: ${frequent.join(", ")}`);
  }
  return parts.join(" · ");
}

function compareRows(
  index: number,
  descending: boolean,
): (a: TableCell[], b: TableCell[]) => number {
  const collator = new Intl.Collator(localeTag(currentLanguage()));
  return (a, b) => {
    const left = a[index]!;
    const right = b[index]!;
    const order =
      left.number !== undefined && right.number !== undefined
        ? left.number - right.number
        : collator.compare(left.display, right.display);
    return descending ? -order : order;
  };
}

function analyze(context: ToolContext, args: ToolArguments): string {
  const rawSource = textArg(args, "source", ARGUMENT_TEXT);
  const found =
    rawSource === ""
      ? context.sources.find((source) => source.table !== undefined)
      : findSource(context, rawSource)?.source;
  if (found === undefined) throw unknownSource(rawSource);
  if (found.table === undefined) {
    throw new ToolError(
      localized({
        de: `${found.name} ist keine Tabelle. Nutze read_source.`,
        en: `${found.name} is not a spreadsheet. Use read_source.`,
      }),
    );
  }

  const visible = found.table.sheets.filter((sheet) => sheet.hidden !== true);
  const wantedSheet = textArg(args, "sheet", ARGUMENT_TEXT);
  const sheet =
    wantedSheet === ""
      ? visible[0]
      : visible.find((candidate) => lowerDe(candidate.name) === lowerDe(wantedSheet));
  if (sheet === undefined) {
    const names = visible.map((candidate) => candidate.name).join(", ");
    throw new ToolError(
      localized({
        de: `Tabellenblatt „${wantedSheet}“ nicht gefunden. Vorhanden: ${names}`,
        en: `Sheet “${wantedSheet}” not found. Available: ${names}`,
      }),
    );
  }
  const view = readSheet(sheet);

  let rows = view.rows;
  const filterColumn = textArg(args, "filter_column", ARGUMENT_TEXT);
  const filterValue = textArg(args, "filter_value", FILTER_VALUE);
  const filtered = filterColumn !== "" && filterValue !== "";
  if (filtered) {
    const index = column(view, filterColumn, "filter");
    const operation = oneOf(textArg(args, "filter_op"), FILTER_OPERATIONS) ?? "equals";
    rows = rows.filter((row) => matches(row[index]!, operation, filterValue));
  }

  const captionParts = [
    localized({ de: `Blatt „${sheet.name}“`, en: `Sheet “${sheet.name}”` }),
    count(rows.length, { de: "Zeile", en: "row" }, { de: "Zeilen", en: "rows" }),
  ];
  if (filtered) captionParts.push(localized({ de: "nach Filter", en: "after filter" }));
  const caption = () => captionParts.join(" · ");
  const operation =
    oneOf(textArg(args, "operation"), ["describe", "aggregate", "rows"]) ?? "describe";
  const limit = limitArg(args);

  if (operation === "describe") {
    const lines = [
      caption(),
      ...view.names.map((_, index) => describeColumn({ ...view, rows }, index)),
    ];
    const others = visible
      .filter((candidate) => candidate !== sheet)
      .map((candidate) => candidate.name);
    if (others.length > 0) {
      lines.push(
        `${localized({ de: "Weitere Blätter", en: "Other sheets" })}: ${others.join(", ")}`,
      );
    }
    return lines.join("\n");
  }

  if (operation === "rows") {
    const valueColumn = textArg(args, "column", ARGUMENT_TEXT);
    const sort = oneOf(textArg(args, "sort"), ["asc", "desc"]);
    let ordered = rows;
    if (sort !== undefined && valueColumn !== "") {
      ordered = [...rows].sort(compareRows(column(view, valueColumn, "sort"), sort === "desc"));
    }
    const shown = ordered.slice(0, limit);
    const parts = [
      caption(),
      markdownTable(
        view.names,
        view.names.map(() => "---"),
        shown.map((row) => row.map((cell) => cell.display)),
      ),
    ];
    const left = ordered.length - shown.length;
    if (left > 0) {
      parts.push(
        localized({
          de: `… ${formatNumber(left)} weitere Zeilen`,
          en: `… ${formatNumber(left)} more rows`,
        }),
      );
    }
    return parts.join("\n");
  }

  // aggregate
  const rawFunction = textArg(args, "aggregate");
  const fn = rawFunction === "" ? "sum" : oneOf(rawFunction, AGGREGATES);
  if (fn === undefined) {
    throw new ToolError(
      localized({
        de: `Unbekannte Auswertung „${rawFunction}“. Erlaubt: ${AGGREGATES.join(", ")}.`,
        en: `Unknown aggregate “${rawFunction}”. Allowed: ${AGGREGATES.join(", ")}.`,
      }),
    );
  }
  const valueArgument = textArg(args, "column", ARGUMENT_TEXT);
  if (valueArgument === "" && fn !== "count") {
    throw new ToolError(
      localized({
        de: `Für „${fn}“ fehlt die Spalte (column).`,
        en: `“${fn}” needs a column (column).`,
      }),
    );
  }
  const valueIndex = valueArgument === "" ? undefined : column(view, valueArgument, "value");
  const valueName = valueIndex === undefined ? "*" : view.names[valueIndex]!;
  const cellsOf = (group: readonly TableCell[][]): TableCell[] =>
    valueIndex === undefined
      ? group.map(() => ({ display: "x" }))
      : group.map((row) => row[valueIndex]!);

  const groupArgument = textArg(args, "group_by", ARGUMENT_TEXT);
  if (groupArgument === "") {
    const result = aggregate(fn, cellsOf(rows));
    const line = Number.isFinite(result.value)
      ? `${fn}(${valueName}) = ${showNumber(result.value)} · n=${result.n}`
      : localized({ de: "Keine Zahlen in dieser Spalte.", en: "No numbers in this column." });
    return `${caption()}\n${line}`;
  }

  const groupIndex = column(view, groupArgument, "group");
  const groups = new Map<string, TableCell[][]>();
  const empty = localized({ de: "(leer)", en: "(empty)" });
  for (const row of rows) {
    const key = row[groupIndex]!.display === "" ? empty : row[groupIndex]!.display;
    groups.set(key, [...(groups.get(key) ?? []), row]);
  }
  const ascending = textArg(args, "sort") === "asc";
  const results = [...groups.entries()]
    .map(([key, group]) => ({ key, ...aggregate(fn, cellsOf(group)) }))
    .filter((group) => Number.isFinite(group.value))
    .sort((a, b) => (ascending ? a.value - b.value : b.value - a.value));
  captionParts.push(
    count(results.length, { de: "Gruppe", en: "group" }, { de: "Gruppen", en: "groups" }),
  );
  const shown = results.slice(0, limit);
  const parts = [
    caption(),
    markdownTable(
      [view.names[groupIndex]!, `${fn}(${valueName})`, "n"],
      ["---", "---:", "---:"],
      shown.map((group) => [group.key, showNumber(group.value), String(group.n)]),
    ),
  ];
  const left = results.length - shown.length;
  if (left > 0) {
    parts.push(
      localized({ de: `… ${formatNumber(left)} weitere`, en: `… ${formatNumber(left)} more` }),
    );
  }
  return parts.join("\n");
}

export function analyzeTableTool(context: ToolContext): AgentTool {
  const text = (de: string, en: string) => localized({ de, en });
  return {
    name: "analyze_table",
    description: text(
      "Wertet eine Tabelle (Excel/CSV) exakt aus: describe (Überblick über die Spalten), aggregate (sum, mean, count, min, max, median, optional je Gruppe) oder rows (Zeilen, optional sortiert). Spalten per Name oder Buchstabe.",
      "Evaluates a spreadsheet (Excel/CSV) exactly: describe (overview of the columns), aggregate (sum, mean, count, min, max, median, optionally per group) or rows (rows, optionally sorted). Columns by name or letter.",
    ),
    parameters: {
      type: "object",
      properties: {
        source: {
          type: "string",
          description: text("Kennung der Tabelle, z. B. Q1", "Id of the spreadsheet, e.g. Q1"),
        },
        operation: { type: "string", enum: ["describe", "aggregate", "rows"] },
        sheet: {
          type: "string",
          description: text("Tabellenblatt (optional)", "Sheet (optional)"),
        },
        column: {
          type: "string",
          description: text(
            "Wertespalte bei aggregate, Sortierspalte bei rows",
            "Value column for aggregate, sort column for rows",
          ),
        },
        aggregate: { type: "string", enum: [...AGGREGATES] },
        group_by: {
          type: "string",
          description: text("Gruppierspalte (optional)", "Group column (optional)"),
        },
        filter_column: { type: "string" },
        filter_value: { type: "string" },
        filter_op: { type: "string", enum: [...FILTER_OPERATIONS] },
        sort: { type: "string", enum: ["asc", "desc"] },
        limit: { type: "integer", minimum: 1, maximum: MAX_LIMIT },
      },
      required: ["operation"],
      additionalProperties: false,
    },
    label: (args) => {
      const raw = textArg(args, "source", ARGUMENT_TEXT);
      const source =
        raw === ""
          ? context.sources.find((candidate) => candidate.table !== undefined)
          : findSource(context, raw)?.source;
      return source === undefined
        ? text("Wertet eine Tabelle aus", "Analysing a table")
        : text(`Wertet ${isolatedName(source.name)} aus`, `Analysing ${isolatedName(source.name)}`);
    },
    run: (args) => analyze(context, args),
  };
}
