import { describe, expect, it } from "vitest";
import { inLanguage } from "../testing/language";
import { readCallout } from "./callout";
import { chartHeight, drawChart } from "./draw";
import { chartNumberFormat } from "./number";
import type { DocumentBlock } from "../model/schema";
import { readChart, storedChartSpec } from "./read";
import type { ChartSurface } from "./surface";
import { axisTicks } from "./ticks";
import { leftOutChartWarnings } from "./warnings";

describe("chart values", () => {
  // A value read as its column in a result of that language; none when the chart is unreadable.
  const value = (raw: unknown, language: "de" | "en") => {
    const chart = readChart(JSON.stringify({ labels: ["a"], values: [raw] }), language);
    return chart === undefined
      ? undefined
      : { value: chart.series[0]!.values[0], percent: chart.percent };
  };

  it.each([
    ["1.234,5 €", "de", 1234.5],
    ["1.234,5 €", "en", 1234.5],
    ["1,234", "en", 1234],
    // A German result writes a decimal comma: "1,234" is one and a bit there.
    ["1,234", "de", 1.234],
    ["1,5", "de", 1.5],
    ["1,5", "en", 1.5],
    ["\u22123,5", "de", -3.5],
    ["\u20133,5", "de", -3.5],
    ["1.234.567", "en", 1_234_567],
    [" 4'500 ", "de", 4500],
    ["1'000", "en", 1000],
    ["1\u202f234,5", "en", 1234.5],
    ["12 kg", "de", 12],
    ["37,5°", "en", 37.5],
    ["3,5 h", "en", 3.5],
    ["\u22123 °C", "de", -3],
    ["12 km/h", "en", 12],
    ["25‰", "de", 25],
    ["5 min", "en", 5],
    ["1e3", "en", 1000],
    [7, "de", 7],
  ] as const)("%j in a %s result is %d", (raw, language, expected) => {
    expect(value(raw, language)).toEqual({ value: expected, percent: undefined });
  });

  it("holds a percentage as its fraction, marked as a percent chart", () => {
    expect(value("12 %", "de")).toEqual({ value: 0.12, percent: true });
  });

  it.each([["abc"], [""], [null], ["12 kg 3"], ["3 von 5"]])("%j is no number", (raw) => {
    expect(value(raw, "de")).toBeUndefined();
  });
});

describe("axisTicks", () => {
  it("rounds to nice steps within floating-point tolerance", () => {
    expect(axisTicks(0, 37 * 1.06, 5)).toEqual([0, 10, 20, 30, 40]);
    expect(axisTicks(0, 0, 5)).toEqual([0, 0.2, 0.4, 0.6, 0.8, 1]);
    expect(axisTicks(0, 0.3, 3)).toEqual([0, 0.1, 0.2, 0.3]);
    expect(axisTicks(-12, 30, 4)).toEqual([-20, 0, 20, 40]);
  });
  it.each([
    // minimum, maximum, steps, ticks for whole-number data
    [0, 10, 4, [0, 5, 10]],
    [0, 3 * 1.06, 5, [0, 1, 2, 3, 4]],
    [0, 0, 5, [0, 1]],
    [0, 40, 4, [0, 10, 20, 30, 40]],
  ])("ticks whole-number data from %d to %d in whole steps", (low, high, steps, ticks) => {
    expect(axisTicks(low, high, steps, true)).toEqual(ticks);
  });
  it("never gives more than 12 ticks", () => {
    expect(axisTicks(0, 1000, 50).length).toBeLessThanOrEqual(12);
  });
});

describe("readChart", () => {
  it("forgives comments and trailing commas and knows the type words", () => {
    const chart = readChart(
      '// share\n{"type": "pie", "labels": ["a","b",], "values": [1, "2,5"],}',
      "de",
    );
    expect(chart).toMatchObject({
      type: "donut",
      labels: ["a", "b"],
      series: [{ values: [1, 2.5] }],
    });
  });
  it("cuts series to the usable count", () => {
    const chart = readChart(
      JSON.stringify({
        type: "line",
        labels: ["a", "b", "c", "d", "e", "f"],
        series: [
          { name: "x", values: [1, 2, 3, 4, 5] },
          { values: [1, 2, 3, 4] },
          [1, 2, 3, 4, 5, 6],
        ],
      }),
      "de",
    );
    expect(chart?.labels).toEqual(["a", "b", "c", "d"]);
    expect(chart?.series.map((series) => [series.name, series.values.length])).toEqual([
      ["x", 4],
      ["2", 4],
      ["3", 4],
    ]);
  });
  it.each([
    ['{"type":"line","values":[3]}', "a line with one point"],
    ['{"type":"donut","values":[0,0]}', "a donut summing to zero"],
    ['{"type":"donut","values":[3,-1]}', "a donut with a negative value"],
    ['{"type":"bar","values":[1,"x"]}', "a value that does not parse"],
    ['{"type":"radar","values":[1,2]}', "an unknown type"],
    ["[1,2]", "not an object"],
    ['{"type":"stats","items":[{"label":"a"}]}', "stats without complete items"],
  ])("%s is unreadable (%s)", (text) => {
    expect(readChart(text, "de")).toBeUndefined();
  });
  it("reads stats items with their notes", () => {
    const chart = readChart(
      '{"items":[{"name":"Umsatz","value":1200,"detail":"2024"},{"label":"x","value":""}]}',
      "de",
    );
    expect(chart).toMatchObject({
      type: "stats",
      items: [{ label: "Umsatz", value: "1200", note: "2024" }],
    });
  });
});

describe("readCallout", () => {
  it.each([
    ["**Merke:** Wasser kocht.", "tip", "Merke", "Wasser kocht."],
    ["**Übung**: Rechne.", "note", "Übung", "Rechne."],
    ["**Achtung:**\nHeiß!", "warning", "Achtung", "Heiß!"],
    ["Nur ein Zitat.", "quote", "", "Nur ein Zitat."],
  ])("%j", (text, tone, label, body) => {
    expect(readCallout(text)).toEqual({ tone, label, body });
  });
});

describe("chart format and drawing", () => {
  it("formats with the largest number of decimals up to two", () => {
    inLanguage("de", () => expect(chartNumberFormat([1, 2.5, 3.125])(1234)).toBe("1.234,00"));
    inLanguage("en", () => expect(chartNumberFormat([1, 2])(1234)).toBe("1,234"));
  });

  it.each<[string, "de" | "en", number[], string[]]>([
    [
      "e-notation",
      "de",
      [1.2e-3, 3.4e-4, 2.05e-3, 1e-3],
      ["0,00120", "0,00034", "0,00205", "0,00100"],
    ],
    [
      "e-notation",
      "en",
      [1.2e-3, 3.4e-4, 2.05e-3, 1e-3],
      ["0.00120", "0.00034", "0.00205", "0.00100"],
    ],
    ["tiny values", "en", [1.5e-7, 2e-7], ["0.00000015", "0.00000020"]],
    ["small decimals", "de", [0.012, 0.0345], ["0,0120", "0,0345"]],
    ["ordinary decimals stay at two", "de", [12.3456, 0.5], ["12,35", "0,50"]],
    ["whole numbers", "en", [1200, 35], ["1,200", "35"]],
    ["close values read apart", "de", [1.001, 1.002, 1.5], ["1,001", "1,002", "1,500"]],
    ["a third", "en", [1 / 3, 2 / 3], ["0.33", "0.67"]],
  ])("label digits: %s (%s)", (_, language, values, texts) => {
    const format = chartNumberFormat(values, language);
    expect(values.map(format)).toEqual(texts);
  });

  it("gives distinct ticks and bar labels for small lab values", () => {
    const chart = readChart(
      '{"type":"bar","labels":["A","B","C","D"],"values":["1,2E-3","3,4E-4","2,05E-3","1E-3"]}',
      "de",
    )!;
    const { calls, surface } = recorder();
    drawChart(surface, chart, 480, chartHeight(chart, 480), "de");
    const texts = calls.filter((call) => call.kind === "text").map((call) => String(call.args[0]));
    expect(texts).toEqual(expect.arrayContaining(["0,00120", "0,00034", "0,00205", "0,00100"]));
    const ticks = calls
      .filter(
        (call) => call.kind === "text" && (call.args[3] as { align?: string }).align === "right",
      )
      .map((call) => String(call.args[0]));
    expect(ticks.length).toBeGreaterThan(2);
    expect(new Set(ticks).size).toBe(ticks.length);
    expect(ticks).toContain("0,0005");
  });

  function recorder() {
    const calls: { kind: string; args: unknown[] }[] = [];
    const surface: ChartSurface = {
      rect: (...args) => calls.push({ kind: "rect", args }),
      line: (...args) => calls.push({ kind: "line", args }),
      poly: (...args) => calls.push({ kind: "poly", args }),
      circle: (...args) => calls.push({ kind: "circle", args }),
      text: (...args) => calls.push({ kind: "text", args }),
      measure: (text, size) => text.length * size * 0.5,
    };
    return { calls, surface };
  }

  it("sweeps donut slices clockwise from the top with gaps", () => {
    const chart = readChart('{"type":"donut","labels":["a","b"],"values":[1,3]}', "de")!;
    const { calls, surface } = recorder();
    drawChart(surface, chart, 480, chartHeight(chart, 480));
    const slices = calls.filter((call) => call.kind === "poly");
    expect(slices).toHaveLength(2);
    const first = (slices[0]!.args[0] as [number, number][])[0]!;
    const centre = calls.find((call) => call.kind === "text" && call.args[0] === "4")!;
    // The first slice starts just right of twelve o'clock.
    expect(first[0]).toBeGreaterThan(centre.args[1] as number);
    expect(first[1]).toBeLessThan(centre.args[2] as number);
  });

  it("writes no bar values when series × labels exceed 24", () => {
    const labels = Array.from({ length: 9 }, (_, index) => `L${index}`);
    const series = [0, 1, 2].map(() => ({ values: labels.map((_, index) => index + 1) }));
    const chart = readChart(JSON.stringify({ type: "bar", labels, series }), "de")!;
    const { calls, surface } = recorder();
    drawChart(surface, chart, 480, chartHeight(chart, 480));
    expect(calls.filter((call) => call.kind === "text" && call.args[0] === "9")).toHaveLength(0);
  });

  it("writes its numbers in the language it is given, the interface's otherwise", () => {
    const chart = readChart('{"type":"bar","labels":["a","b"],"values":[83200,-1234]}', "de")!;
    const texts = (language?: "de" | "en") =>
      inLanguage("en", () => {
        const { calls, surface } = recorder();
        drawChart(surface, chart, 480, chartHeight(chart, 480), language);
        return calls.filter((call) => call.kind === "text").map((call) => call.args[0]);
      });
    expect(texts("de")).toEqual(expect.arrayContaining(["83.200", "-1.234"]));
    expect(texts("de")).not.toContain("83,200");
    expect(texts()).toEqual(expect.arrayContaining(["83,200", "-1,234"]));
  });

  it("computes heights per type", () => {
    const bar = readChart('{"type":"bar","values":[1,2]}', "de")!;
    expect(chartHeight(bar, 483)).toBe(213);
    const stats = readChart(
      JSON.stringify({ items: [1, 2, 3, 4, 5].map((n) => ({ label: `k${n}`, value: n })) }),
      "de",
    )!;
    expect(chartHeight(stats, 483)).toBe(2 * 50 + 18);
  });
});

describe("horizontal bar labels", () => {
  it("keeps the widest label whole when its width does not survive the column sum exactly", () => {
    // (w + 14) − 14 comes back smaller than w for this width.
    const wide = 26.602478393528646;
    expect(wide + 14 - 14).toBeLessThan(wide);
    const calls: unknown[][] = [];
    const surface: ChartSurface = {
      rect: () => {},
      line: () => {},
      poly: () => {},
      circle: () => {},
      text: (...args) => calls.push(args),
      measure: (text) => (text === "West" ? wide : text.length * 3),
    };
    const chart = readChart(
      '{"type":"hbar","labels":["Nord","West"],"series":[{"values":[10,20]}]}',
      "de",
    )!;
    drawChart(surface, chart, 480, chartHeight(chart, 480));
    const texts = calls.map((args) => args[0]);
    expect(texts).toContain("West");
    expect(texts.some((text) => String(text).includes("…"))).toBe(false);
  });
});

describe("a chart shows all of its data or says what it leaves out", () => {
  const points = (count: number) => Array.from({ length: count }, (_, index) => index + 1);
  const block = (spec: Record<string, unknown>): DocumentBlock => ({
    type: "code",
    language: "chart",
    text: JSON.stringify(spec),
  });

  it("draws every point of a 200-point line, with the labels thinned and no warning", () => {
    const spec = {
      type: "line",
      title: "Puls",
      labels: points(200).map(String),
      values: points(200).map((value) => (value * 7) % 31),
    };
    const chart = readChart(JSON.stringify(spec), "de")!;
    expect(chart.labels).toHaveLength(200);
    expect(chart.series[0]!.values).toHaveLength(200);
    expect(chart.left).toBeUndefined();
    const calls: { kind: string; args: unknown[] }[] = [];
    const record =
      (kind: string) =>
      (...args: unknown[]) =>
        calls.push({ kind, args });
    const surface: ChartSurface = {
      rect: record("rect"),
      line: record("line"),
      poly: record("poly"),
      circle: record("circle"),
      text: record("text"),
      measure: (text, size) => text.length * size * 0.5,
    };
    drawChart(surface, chart, 480, chartHeight(chart, 480));
    const line = calls.filter((call) => call.kind === "poly").at(-1)!;
    expect(line.args[0]).toHaveLength(200);
    const labels = calls.filter(
      (call) => call.kind === "text" && /^\d+$/.test(String(call.args[0])),
    );
    expect(labels.length).toBeLessThan(40);
    expect(leftOutChartWarnings([block(spec)], "de")).toEqual([]);
  });

  it.each([
    [
      { type: "bar", title: "Umsatz", labels: points(30).map(String), values: points(30) },
      { points: { shown: 24, total: 30 } },
      "Das Diagramm „Umsatz“ zeigt nur die ersten 24 von 30 Punkten; die übrigen fehlen in der Grafik.",
      "The chart “Umsatz” shows only the first 24 of 30 points; the rest are left out of the picture.",
    ],
    [
      { type: "line", labels: points(450).map(String), values: points(450) },
      { points: { shown: 400, total: 450 } },
      "Das Diagramm „Diagramm 1“ zeigt nur die ersten 400 von 450 Punkten; die übrigen fehlen in der Grafik.",
      "The chart “Chart 1” shows only the first 400 of 450 points; the rest are left out of the picture.",
    ],
    [
      {
        type: "bar",
        title: "Noten",
        labels: ["a", "b"],
        series: points(8).map((index) => ({ name: `R${index}`, values: [index, index] })),
      },
      { series: { shown: 6, total: 8 } },
      "Das Diagramm „Noten“ zeigt nur die ersten 6 von 8 Reihen; die übrigen fehlen in der Grafik.",
      "The chart “Noten” shows only the first 6 of 8 series; the rest are left out of the picture.",
    ],
  ])("names what %j leaves out, in the interface's language", (spec, left, de, en) => {
    expect(readChart(JSON.stringify(spec), "de")!.left).toEqual(left);
    expect(inLanguage("de", () => leftOutChartWarnings([block(spec)], "de"))).toEqual([de]);
    expect(inLanguage("en", () => leftOutChartWarnings([block(spec)], "de"))).toEqual([en]);
  });

  it("keeps the cut out of the chart a workbook stores", () => {
    const chart = readChart(
      JSON.stringify({ labels: points(30).map(String), values: points(30) }),
      "en",
    )!;
    expect(storedChartSpec(chart)).not.toHaveProperty("left");
  });
});
