// Reading the chart description that the assistant writes into a "chart" code block. Its values
// are read as the result's table cells are, in the document's language.
import type { Language, LocalizedText } from "../../i18n/language";
import { readSeriesValues } from "../numbers/cells";
import { CHART_LIMITS } from "./limits";

export type ChartType = "bar" | "hbar" | "line" | "donut" | "stats";
export type ChartSeries = { name: string; values: number[] };
export type StatItem = { label: string; value: string; note?: string };
export type ReadChart = {
  type: ChartType;
  title?: string;
  unit?: string;
  labels: string[];
  series: ChartSeries[];
  items: StatItem[];
  /** Every value was written as a percentage and is held as its fraction ("50 %" is 0.5). */
  percent?: true;
  /** What the chart leaves out of its description: points or series past the limits. */
  left?: { points?: LeftOut; series?: LeftOut };
};

/** A chart shows the first `shown` of `total` points or series. */
export type LeftOut = { shown: number; total: number };

/** Why a chart block gives no chart, told to the student with the chart's name. */
export type ChartProblem = { title?: string; reason: LocalizedText };

export type ChartReading = { chart: ReadChart } | { problem: ChartProblem };

const REASONS = {
  json: {
    de: "Seine Beschreibung ist kein lesbares JSON-Objekt.",
    en: "its description is not a readable JSON object.",
  },
  type: (word: string) => ({
    de: `Der Diagrammtyp „${word}“ ist unbekannt.`,
    en: `the chart type “${word}” is unknown.`,
  }),
  empty: { de: "Es enthält keine Werte.", en: "it holds no values." },
  items: {
    de: "Es enthält keine Kennzahl mit Name und Wert.",
    en: "it holds no figure with a label and a value.",
  },
  number: (series: string, value: string) => ({
    de: `In der Reihe „${series}“ ist „${value}“ keine Zahl.`,
    en: `in the series “${series}”, “${value}” is not a number.`,
  }),
  missing: (series: string, label: string) => ({
    de: `In der Reihe „${series}“ fehlt der Wert für „${label}“.`,
    en: `in the series “${series}”, the value for “${label}” is missing.`,
  }),
  line: {
    de: "Ein Liniendiagramm braucht mindestens zwei Punkte.",
    en: "a line chart needs at least two points.",
  },
  donut: {
    de: "Ein Ringdiagramm braucht Werte ab null, deren Summe über null liegt.",
    en: "a donut chart needs values of zero or more that add up to more than zero.",
  },
};

const TYPE_WORDS: Record<string, ChartType> = {};
for (const [type, words] of [
  ["bar", "bar bars column columns vbar histogram"],
  ["hbar", "hbar barh horizontal horizontal-bar horizontalbar ranking"],
  ["line", "line lines area trend"],
  ["donut", "donut doughnut pie ring"],
  ["stats", "stats stat kpi kpis metrics figures numbers"],
] as const) {
  for (const word of words.split(" ")) TYPE_WORDS[word] = type;
}

const TEXT_LIMIT = 20_000;

type Json = Record<string, unknown>;

/** A text field as shown: numbers as their text, control characters and runs of space folded. */
export function cleanChartText(value: unknown, limit: number): string {
  const text = typeof value === "number" ? String(value) : typeof value === "string" ? value : "";
  return (
    text
      // eslint-disable-next-line no-control-regex
      .replace(/[\u0000-\u001f\u007f-\u009f]/g, " ")
      .replace(/\s+/g, " ")
      .trim()
      .slice(0, limit)
  );
}

function optional(text: string): string | undefined {
  return text === "" ? undefined : text;
}

function first(record: Json, ...keys: string[]): unknown {
  for (const key of keys) if (record[key] !== undefined) return record[key];
  return undefined;
}

function parseLenient(text: string): unknown {
  const cleaned = text
    .replace(/^\ufeff/, "")
    .split("\n")
    .filter((line) => !/^\s*\/\//.test(line))
    .join("\n")
    .replace(/,(\s*[}\]])/g, "$1");
  try {
    return JSON.parse(cleaned);
  } catch {
    return undefined;
  }
}

function readStats(
  record: Json,
  base: Omit<ReadChart, "labels" | "series" | "items">,
): ChartReading {
  const raw = first(record, "items", "stats");
  const items: StatItem[] = [];
  for (const entry of Array.isArray(raw) ? raw.slice(0, CHART_LIMITS.items) : []) {
    if (typeof entry !== "object" || entry === null) continue;
    const item = entry as Json;
    const label = cleanChartText(first(item, "label", "name"), CHART_LIMITS.label);
    const value = cleanChartText(item.value, CHART_LIMITS.value);
    const note = cleanChartText(first(item, "note", "detail"), CHART_LIMITS.note);
    if (label === "" || value === "") continue;
    items.push(note === "" ? { label, value } : { label, value, note });
  }
  return items.length === 0
    ? { problem: { ...titled(base.title), reason: REASONS.items } }
    : { chart: { ...base, labels: [], series: [], items } };
}

const titled = (title: string | undefined) => (title === undefined ? {} : { title });

/** The chart a code block describes, or why it gives none; values read in `language`. */
export function readChartBlock(text: string, language: Language): ChartReading {
  const unreadable = { problem: { reason: REASONS.json } };
  if (text.length > TEXT_LIMIT) return unreadable;
  const parsed = parseLenient(text);
  if (typeof parsed !== "object" || parsed === null || Array.isArray(parsed)) return unreadable;
  const record = parsed as Json;
  const typeValue = first(record, "type", "kind");
  const word =
    typeValue !== undefined
      ? cleanChartText(typeValue, 30).toLowerCase()
      : record.items !== undefined
        ? "stats"
        : "bar";
  const type = TYPE_WORDS[word];
  const title = optional(cleanChartText(record.title, CHART_LIMITS.title));
  const fail = (reason: LocalizedText): ChartReading => ({
    problem: { ...titled(title), reason },
  });
  if (type === undefined) return fail(REASONS.type(word));
  const unit = optional(cleanChartText(first(record, "unit", "y", "yLabel"), CHART_LIMITS.unit));
  const base = { type, ...(title !== undefined && { title }), ...(unit !== undefined && { unit }) };
  if (type === "stats") return readStats(record, base);

  let rawSeries: unknown[];
  if (Array.isArray(record.series)) rawSeries = record.series;
  else {
    const values = first(record, "values", "data");
    rawSeries = values === undefined ? [] : [{ name: unit ?? title ?? "", values }];
  }
  const seriesTotal = rawSeries.length;
  rawSeries = rawSeries.slice(0, CHART_LIMITS.series);
  const several = rawSeries.length > 1;
  const limit = type === "line" ? CHART_LIMITS.linePoints : CHART_LIMITS.labels;
  const rawLabels = first(record, "labels", "categories");
  const givenLabels = Array.isArray(rawLabels)
    ? rawLabels.slice(0, limit).map((label) => cleanChartText(label, CHART_LIMITS.label))
    : undefined;
  const series: {
    name: string;
    raw: unknown[];
    values: (number | undefined)[];
    total: number;
  }[] = [];
  let percent = true;
  rawSeries.forEach((entry, index) => {
    const object = typeof entry === "object" && entry !== null && !Array.isArray(entry);
    const raw = object ? first(entry as Json, "values", "data") : entry;
    if (!Array.isArray(raw) || raw.length === 0) return;
    let name = object
      ? cleanChartText(first(entry as Json, "name", "label"), CHART_LIMITS.label)
      : "";
    if (name === "") name = several ? String(index + 1) : (unit ?? title ?? "");
    const cut = raw.slice(0, limit);
    // Each series is read as a table column: its labels the rows, its name and unit the header.
    const read = readSeriesValues(
      givenLabels ?? [],
      [name, unit].filter((part) => part !== undefined).join(" "),
      cut,
      language,
    );
    // A chart kept in a workbook holds its percentages as fractions already.
    const fractions =
      record.format === "percent" && cut.every((value) => typeof value === "number");
    if (!read.percent && !fractions) percent = false;
    series.push({ name, raw: cut, values: read.values, total: raw.length });
  });
  if (series.length === 0) return fail(REASONS.empty);

  const shortest = Math.min(...series.map((entry) => entry.values.length));
  const labels = givenLabels ?? Array.from({ length: shortest }, (_, index) => String(index + 1));
  const count = Math.min(shortest, labels.length);
  if (count === 0) return fail(REASONS.empty);
  const cut: ChartSeries[] = [];
  for (const entry of series) {
    const values = entry.values.slice(0, count);
    const bad = values.findIndex((value) => value === undefined);
    if (bad >= 0) {
      const shown = entry.raw[bad];
      const text = typeof shown === "string" ? shown : (JSON.stringify(shown) ?? "");
      if (shown === null || shown === undefined || text.trim() === "") {
        return fail(REASONS.missing(entry.name, labels[bad]!));
      }
      return fail(REASONS.number(entry.name, cleanChartText(text, CHART_LIMITS.value)));
    }
    cut.push({ name: entry.name, values: values as number[] });
  }
  const chart: ReadChart = {
    ...base,
    labels: labels.slice(0, count),
    series: cut,
    items: [],
    ...(percent && { percent: true }),
  };
  const points = Math.min(
    Array.isArray(rawLabels) ? rawLabels.length : Infinity,
    ...series.map((entry) => entry.total),
  );
  const shownSeries = type === "donut" ? 1 : rawSeries.length;
  const left = {
    ...(points > count && { points: { shown: count, total: points } }),
    ...(seriesTotal > shownSeries && { series: { shown: shownSeries, total: seriesTotal } }),
  };
  if (left.points !== undefined || left.series !== undefined) chart.left = left;
  if (type === "line" && count < 2) return fail(REASONS.line);
  if (type === "donut") {
    chart.series = cut.slice(0, 1);
    const values = chart.series[0]!.values;
    if (values.some((value) => value < 0) || values.reduce((sum, value) => sum + value, 0) <= 0) {
      return fail(REASONS.donut);
    }
  }
  return { chart };
}

/** The chart a code block describes, or none; values read in `language`. */
export function readChart(text: string, language: Language): ReadChart | undefined {
  const reading = readChartBlock(text, language);
  return "chart" in reading ? reading.chart : undefined;
}

/** A chart as a workbook keeps it: read values, percentages as fractions marked as such. */
export function storedChartSpec(chart: ReadChart): Record<string, unknown> {
  const { percent, left: _left, ...rest } = chart;
  return percent === true ? { ...rest, format: "percent" } : { ...rest };
}
