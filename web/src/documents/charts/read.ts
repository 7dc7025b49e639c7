// Reading the chart description that the assistant writes into a "chart" code block.
import { CHART_LIMITS } from "./limits";
import { parseChartNumber } from "./number";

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
): ReadChart | undefined {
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
  return items.length === 0 ? undefined : { ...base, labels: [], series: [], items };
}

export function readChart(text: string): ReadChart | undefined {
  if (text.length > TEXT_LIMIT) return undefined;
  const parsed = parseLenient(text);
  if (typeof parsed !== "object" || parsed === null || Array.isArray(parsed)) return undefined;
  const record = parsed as Json;
  const typeValue = first(record, "type", "kind");
  const word =
    typeValue !== undefined
      ? cleanChartText(typeValue, 30).toLowerCase()
      : record.items !== undefined
        ? "stats"
        : "bar";
  const type = TYPE_WORDS[word];
  if (type === undefined) return undefined;
  const title = optional(cleanChartText(record.title, CHART_LIMITS.title));
  const unit = optional(cleanChartText(first(record, "unit", "y", "yLabel"), CHART_LIMITS.unit));
  const base = { type, ...(title !== undefined && { title }), ...(unit !== undefined && { unit }) };
  if (type === "stats") return readStats(record, base);

  let rawSeries: unknown[];
  if (Array.isArray(record.series)) rawSeries = record.series;
  else {
    const values = first(record, "values", "data");
    rawSeries = values === undefined ? [] : [{ name: unit ?? title ?? "", values }];
  }
  rawSeries = rawSeries.slice(0, CHART_LIMITS.series);
  const several = rawSeries.length > 1;
  const series: { name: string; values: (number | undefined)[] }[] = [];
  rawSeries.forEach((entry, index) => {
    const object = typeof entry === "object" && entry !== null && !Array.isArray(entry);
    const raw = object ? first(entry as Json, "values", "data") : entry;
    if (!Array.isArray(raw) || raw.length === 0) return;
    let name = object
      ? cleanChartText(first(entry as Json, "name", "label"), CHART_LIMITS.label)
      : "";
    if (name === "") name = several ? String(index + 1) : (unit ?? title ?? "");
    series.push({ name, values: raw.slice(0, CHART_LIMITS.labels).map(parseChartNumber) });
  });
  if (series.length === 0) return undefined;

  const shortest = Math.min(...series.map((entry) => entry.values.length));
  const rawLabels = first(record, "labels", "categories");
  const labels = Array.isArray(rawLabels)
    ? rawLabels
        .slice(0, CHART_LIMITS.labels)
        .map((label) => cleanChartText(label, CHART_LIMITS.label))
    : Array.from({ length: shortest }, (_, index) => String(index + 1));
  const count = Math.min(shortest, labels.length);
  if (count === 0) return undefined;
  const cut: ChartSeries[] = [];
  for (const entry of series) {
    const values = entry.values.slice(0, count);
    if (values.some((value) => value === undefined)) return undefined;
    cut.push({ name: entry.name, values: values as number[] });
  }
  const chart: ReadChart = { ...base, labels: labels.slice(0, count), series: cut, items: [] };
  if (type === "line" && count < 2) return undefined;
  if (type === "donut") {
    chart.series = cut.slice(0, 1);
    const values = chart.series[0]!.values;
    if (values.some((value) => value < 0) || values.reduce((sum, value) => sum + value, 0) <= 0) {
      return undefined;
    }
  }
  return chart;
}
