// Chart heights and the drawing of a read chart onto a surface, shared by every renderer.
import type { Language } from "../../i18n/language";
import { DOCUMENT_THEME, seriesColor } from "../theme/theme";
import { chartNumberFormat } from "./number";
import type { ReadChart } from "./read";
import { truncateToWidth, wrapToWidth, type ChartSurface } from "./surface";
import { axisTicks } from "./ticks";

const C = DOCUMENT_THEME.colors;

function statColumns(chart: ReadChart): number {
  return chart.items.length <= 4 ? chart.items.length : 3;
}

export function chartHeight(chart: ReadChart, width: number): number {
  if (chart.type === "stats") {
    const columns = statColumns(chart);
    const rows = Math.ceil(chart.items.length / columns);
    const noteLines = Math.max(
      0,
      ...chart.items.map((item) =>
        item.note === undefined ? 0 : item.note.length * 7.6 * 0.52 > width / columns - 26 ? 2 : 1,
      ),
    );
    const rowHeight = 50 + 11 * noteLines;
    return rows * rowHeight + 18 * (rows - 1);
  }
  const legend = chart.series.length > 1 && chart.type !== "donut" ? 16 : 0;
  const labels = chart.labels.length;
  if (chart.type === "hbar") {
    return Math.min(360, 70 + legend + labels * 26 * Math.max(1, chart.series.length * 0.7));
  }
  if (chart.type === "donut") return Math.max(184, Math.min(256, 76 + labels * 21));
  return Math.round(Math.min(252, Math.max(204, width * 0.44)) + legend);
}

/** Draws the chart; its numbers are written in `language`, the interface's unless given. */
export function drawChart(
  surface: ChartSurface,
  chart: ReadChart,
  width: number,
  height: number,
  language?: Language,
): void {
  if (chart.type === "stats") {
    drawStats(surface, chart, width);
    return;
  }
  const w = width;
  const h = height;
  const cut = (text: string, room: number, size: number, weight?: number) =>
    truncateToWidth(text, room, (candidate) => surface.measure(candidate, size, weight));
  surface.rect(0, 0, w, h, { fill: C.panel, radius: DOCUMENT_THEME.radius });

  // Header.
  let y = 16;
  const unit = chart.type === "donut" ? undefined : chart.unit;
  const unitWidth = unit === undefined ? 0 : surface.measure(unit, 7.4) + 14;
  if (chart.title !== undefined) {
    surface.text(cut(chart.title, w - 32 - unitWidth, 8.6, 500), 16, 24, {
      size: 8.6,
      weight: 500,
      color: C.ink,
    });
  }
  if (unit !== undefined)
    surface.text(unit, w - 16, 24, { size: 7.4, color: C.muted, align: "right" });
  y += chart.title !== undefined || unit !== undefined ? 20 : 2;

  // Legend.
  if (chart.series.length > 1 && chart.type !== "donut") {
    let x = 16;
    chart.series.forEach((series, index) => {
      surface.circle(x + 3.2, y + 4, 3.2, { fill: seriesColor(index) });
      const name = cut(series.name, 150, 7.6);
      surface.text(name, x + 10, y + 6.6, { size: 7.6, color: C.body });
      x += 10 + surface.measure(name, 7.6) + 14;
    });
    y += 16;
  }

  const plot = { left: 16, top: y + 6, right: w - 16, bottom: h - 16 };
  const values = chart.series.flatMap((series) => series.values);
  const percent = chart.percent === true;
  const format = chartNumberFormat(values, language, percent);
  const smallest = Math.min(...values);
  const largest = Math.max(...values);
  const whole = !percent && values.every(Number.isInteger);

  if (chart.type === "bar" || chart.type === "line") {
    const ticks = axisTicks(Math.min(0, smallest), Math.max(0, largest) * 1.06, 5, whole);
    const tickFormat = chartNumberFormat(ticks, language, percent);
    const tickTexts = ticks.map(tickFormat);
    const tickWidth = Math.max(...tickTexts.map((text) => surface.measure(text, 7.2, 400, true)));
    plot.left += tickWidth + 10;
    plot.top += 8;
    plot.bottom -= 16;
    const low = ticks[0]!;
    const high = ticks[ticks.length - 1]!;
    const yOf = (value: number) =>
      plot.bottom - ((value - low) / (high - low || 1)) * (plot.bottom - plot.top);
    ticks.forEach((tick, index) => {
      const ty = yOf(tick);
      surface.text(tickTexts[index]!, plot.left - 10, ty + 2.5, {
        size: 7.2,
        color: C.muted,
        align: "right",
        tnum: true,
      });
      surface.line(
        plot.left,
        ty,
        plot.right,
        ty,
        tick === 0 ? { stroke: C.axis, width: 0.6 } : { stroke: C.grid, width: 0.5 },
      );
    });
    const count = chart.labels.length;
    const slot = (plot.right - plot.left) / count;
    const widest = Math.max(...chart.labels.map((label) => surface.measure(label, 7.4)));
    const every = Math.max(1, Math.ceil((widest + 8) / slot));
    chart.labels.forEach((label, index) => {
      // Thinned labels leave room for the last one, which is always shown.
      if (index !== count - 1 && (index % every !== 0 || count - 1 - index < every)) return;
      surface.text(
        cut(label, every * slot - 4, 7.4),
        plot.left + slot * (index + 0.5),
        plot.bottom + 12,
        {
          size: 7.4,
          color: C.muted,
          align: "center",
        },
      );
    });
    if (chart.type === "line") drawLines(surface, chart, plot, slot, yOf, Math.max(low, 0), format);
    else drawBars(surface, chart, plot, slot, yOf, format);
    return;
  }
  if (chart.type === "hbar") {
    drawHorizontalBars(surface, chart, plot, smallest, largest, format);
    return;
  }
  drawDonut(surface, chart, plot, format);
}

type Plot = { left: number; top: number; right: number; bottom: number };

function drawLines(
  surface: ChartSurface,
  chart: ReadChart,
  plot: Plot,
  slot: number,
  yOf: (value: number) => number,
  base: number,
  format: (value: number) => string,
): void {
  const xOf = (index: number) => plot.left + slot * (index + 0.5);
  const count = chart.labels.length;
  const first = chart.series[0]!;
  const area: [number, number][] = first.values.map((value, index) => [xOf(index), yOf(value)]);
  area.push([xOf(count - 1), yOf(base)], [xOf(0), yOf(base)]);
  surface.poly(area, { fill: seriesColor(0), opacity: 0.07, close: true });
  chart.series.forEach((series, index) => {
    const points: [number, number][] = series.values.map((value, at) => [xOf(at), yOf(value)]);
    surface.poly(points, { stroke: seriesColor(index), width: 1.6 });
    if (count <= 16) {
      for (const [x, y] of points) {
        surface.circle(x, y, 2.4, { fill: seriesColor(index), stroke: C.panel, width: 1.2 });
      }
    }
  });
  if (chart.series.length === 1 && count <= 12) {
    first.values.forEach((value, index) => {
      surface.text(format(value), xOf(index), yOf(value) - 7, {
        size: 7.2,
        weight: 500,
        color: C.ink,
        align: "center",
        tnum: true,
      });
    });
  }
}

function drawBars(
  surface: ChartSurface,
  chart: ReadChart,
  plot: Plot,
  slot: number,
  yOf: (value: number) => number,
  format: (value: number) => string,
): void {
  const p = chart.series.length;
  const b = Math.min(38, (slot * (p > 1 ? 0.7 : 0.56)) / p);
  const g = p > 1 ? Math.min(2.5, b * 0.12) : 0;
  const group = p * b + (p - 1) * g;
  const labelled = b >= 11 && p * chart.labels.length <= 24;
  const zero = yOf(0);
  chart.labels.forEach((_, index) => {
    const start = plot.left + slot * index + (slot - group) / 2;
    chart.series.forEach((series, s) => {
      const value = series.values[index]!;
      const x = start + s * (b + g);
      let top = Math.min(yOf(value), zero);
      let barHeight = Math.abs(yOf(value) - zero);
      if (barHeight < 0.8) {
        barHeight = 0.8;
        if (value < 0) top = zero;
        else top = zero - 0.8;
      }
      const r = Math.min(2, b / 2);
      surface.rect(x, top, b, barHeight, {
        fill: seriesColor(s),
        radius: value < 0 ? [0, 0, r, r] : [r, r, 0, 0],
      });
      if (labelled) {
        const ty = value < 0 ? top + barHeight + 9 : top - 4.5;
        surface.text(format(value), x + b / 2, ty, {
          size: p > 1 ? 6.6 : 7.2,
          color: p > 1 ? C.body : C.ink,
          weight: 500,
          align: "center",
          tnum: true,
        });
      }
    });
  });
}

function drawHorizontalBars(
  surface: ChartSurface,
  chart: ReadChart,
  plot: Plot,
  smallest: number,
  largest: number,
  format: (value: number) => string,
): void {
  const ticks = axisTicks(
    Math.min(0, smallest),
    Math.max(0, largest),
    4,
    chart.series.every((series) => series.values.every(Number.isInteger)),
  );
  const low = ticks[0]!;
  const high = ticks[ticks.length - 1]!;
  const plotWidth = plot.right - plot.left;
  const labelColumn = Math.min(
    plotWidth * 0.34,
    Math.max(...chart.labels.map((label) => surface.measure(label, 7.8))) + 14,
  );
  const valueTexts = chart.series.map((series) => series.values.map(format));
  const valueColumn =
    Math.max(...valueTexts.flat().map((text) => surface.measure(text, 7.6, 500, true))) + 10;
  const barLeft = plot.left + labelColumn;
  const barRight = plot.right - valueColumn;
  const xOf = (value: number) =>
    barLeft + ((value - low) / (high - low || 1)) * (barRight - barLeft);
  const rowHeight = (plot.bottom - plot.top) / chart.labels.length;
  const p = chart.series.length;
  const thickness = Math.min(13, (rowHeight * 0.6) / p);
  chart.labels.forEach((label, index) => {
    const middle = plot.top + rowHeight * (index + 0.5);
    const top = middle - (thickness * p) / 2;
    if (p === 1) {
      surface.rect(
        xOf(Math.max(low, 0)),
        top + 1,
        barRight - xOf(Math.max(low, 0)),
        thickness - 2,
        { fill: C.line, radius: 2 },
      );
    }
    chart.series.forEach((series, s) => {
      const value = series.values[index]!;
      const from = xOf(Math.max(low, 0));
      const to = xOf(value);
      surface.rect(
        Math.min(from, to),
        top + s * thickness + 1,
        Math.max(0.8, Math.abs(to - from)),
        thickness - 2,
        {
          fill: seriesColor(s),
          radius: 2,
        },
      );
      surface.text(valueTexts[s]![index]!, plot.right, top + s * thickness + thickness / 2 + 2.7, {
        size: 7.6,
        weight: 500,
        color: C.ink,
        align: "right",
        tnum: true,
      });
    });
    surface.text(
      truncateToWidth(label, labelColumn - 14, (text) => surface.measure(text, 7.8)),
      plot.left,
      middle + 2.8,
      {
        size: 7.8,
        color: C.body,
      },
    );
  });
}

function drawDonut(
  surface: ChartSurface,
  chart: ReadChart,
  plot: Plot,
  format: (value: number) => string,
): void {
  const values = chart.series[0]!.values;
  const total = values.reduce((sum, value) => sum + value, 0);
  const plotWidth = plot.right - plot.left;
  const plotHeight = plot.bottom - plot.top;
  const R = Math.min(plotHeight / 2, plotWidth * 0.2);
  const inner = 0.68 * R;
  const cx = plot.left + R + 4;
  const cy = (plot.top + plot.bottom) / 2;
  const positive = values.filter((value) => value > 0).length;
  let angle = -Math.PI / 2;
  values.forEach((value, index) => {
    const sweep = (value / total) * Math.PI * 2;
    const gap = positive > 1 ? Math.min(0.035, sweep / 4) : 0;
    const from = angle + gap / 2;
    const to = angle + sweep - gap / 2;
    angle += sweep;
    if (sweep <= 0) return;
    const steps = Math.max(6, Math.ceil(sweep / 0.05));
    const points: [number, number][] = [];
    for (let step = 0; step <= steps; step += 1) {
      const a = from + ((to - from) * step) / steps;
      points.push([cx + R * Math.cos(a), cy + R * Math.sin(a)]);
    }
    for (let step = steps; step >= 0; step -= 1) {
      const a = from + ((to - from) * step) / steps;
      points.push([cx + inner * Math.cos(a), cy + inner * Math.sin(a)]);
    }
    surface.poly(points, { fill: seriesColor(index), close: true });
  });
  const unit = chart.unit;
  surface.text(format(total), cx, cy + (unit !== undefined ? 2 : 4.5), {
    size: 15,
    weight: 500,
    color: C.ink,
    align: "center",
    tnum: true,
  });
  if (unit !== undefined) {
    surface.text(
      truncateToWidth(unit, 1.6 * inner, (text) => surface.measure(text, 7)),
      cx,
      cy + 13,
      { size: 7, color: C.muted, align: "center" },
    );
  }
  const legendLeft = cx + R + 30;
  const legendRight = plot.right;
  const rowHeight = Math.min(21, plotHeight / chart.labels.length);
  const top = cy - (rowHeight * chart.labels.length) / 2;
  const valueTexts = values.map(format);
  const valueColumn = Math.max(...valueTexts.map((text) => surface.measure(text, 7.8, 500, true)));
  const shareColumn = Math.max(
    ...values.map((value) =>
      surface.measure(`${Math.round((value / total) * 100)} %`, 7.6, 400, true),
    ),
  );
  chart.labels.forEach((label, index) => {
    const rowTop = top + rowHeight * index;
    const middle = rowTop + rowHeight / 2;
    if (index > 0)
      surface.line(legendLeft, rowTop, legendRight, rowTop, { stroke: C.grid, width: 0.5 });
    surface.circle(legendLeft + 3.2, middle, 3.2, { fill: seriesColor(index) });
    const labelRoom = legendRight - valueColumn - 14 - shareColumn - 12 - (legendLeft + 12);
    surface.text(
      truncateToWidth(label, labelRoom, (text) => surface.measure(text, 7.8)),
      legendLeft + 12,
      middle + 2.8,
      { size: 7.8, color: C.body },
    );
    const share = `${Math.round((values[index]! / total) * 100)} %`;
    surface.text(share, legendRight - valueColumn - 14, middle + 2.7, {
      size: 7.6,
      color: C.muted,
      align: "right",
      tnum: true,
    });
    surface.text(valueTexts[index]!, legendRight, middle + 2.8, {
      size: 7.8,
      weight: 500,
      color: C.ink,
      align: "right",
      tnum: true,
    });
  });
}

function drawStats(surface: ChartSurface, chart: ReadChart, width: number): void {
  const columns = statColumns(chart);
  const columnWidth = width / columns;
  const room = (column: number) => columnWidth - 10 - (column > 0 ? 16 : 0);
  let size = 25;
  while (
    size > 13 &&
    chart.items.some(
      (item, index) => surface.measure(item.value, size, 500, true) > room(index % columns),
    )
  ) {
    size -= 1;
  }
  const noteLines = chart.items.some((item) => item.note !== undefined)
    ? Math.max(
        ...chart.items.map((item) =>
          item.note === undefined ? 0 : item.note.length * 7.6 * 0.52 > columnWidth - 26 ? 2 : 1,
        ),
      )
    : 0;
  const rowHeight = 50 + 11 * noteLines;
  chart.items.forEach((item, index) => {
    const column = index % columns;
    const row = Math.floor(index / columns);
    const top = row * (rowHeight + 18);
    const divider = column * columnWidth;
    if (column > 0)
      surface.line(divider, top, divider, top + rowHeight, {
        stroke: C.line,
        width: DOCUMENT_THEME.hairline,
      });
    const x = column > 0 ? divider + 16 : 0;
    const textRoom = columnWidth - (column > 0 ? 16 : 0) - 10;
    const fit = (text: string, textSize: number, weight?: number) =>
      truncateToWidth(text, textRoom, (candidate) =>
        surface.measure(candidate, textSize, weight, weight === 500),
      );
    surface.text(fit(item.value, size, 500), x, top + 21, {
      size,
      weight: 500,
      color: C.ink,
      tnum: true,
    });
    surface.text(fit(item.label, 8), x, top + 38, { size: 8, color: C.body });
    if (item.note !== undefined) {
      const lines = wrapToWidth(item.note, textRoom, 2, (text) => surface.measure(text, 7.6));
      lines.forEach((line, at) =>
        surface.text(line, x, top + 50 + at * 11, { size: 7.6, color: C.muted }),
      );
    }
  });
}
