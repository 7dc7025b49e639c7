// The drawing surface a chart is drawn on: SVG in the preview, page drawing in the PDF.
// Coordinates start at the chart's top-left corner; y grows downwards.

export type Corners = number | [number, number, number, number];
export type RectStyle = {
  fill?: string;
  stroke?: string;
  strokeWidth?: number;
  radius?: Corners;
  opacity?: number;
};
export type LineStyle = { stroke: string; width?: number; dash?: number[]; opacity?: number };
export type PolyStyle = {
  fill?: string;
  stroke?: string;
  width?: number;
  opacity?: number;
  close?: boolean;
};
export type CircleStyle = { fill?: string; stroke?: string; width?: number };
export type TextStyle = {
  size: number;
  weight?: number;
  color?: string;
  align?: "left" | "center" | "right";
  tnum?: boolean;
};

export interface ChartSurface {
  rect(x: number, y: number, width: number, height: number, style: RectStyle): void;
  line(x1: number, y1: number, x2: number, y2: number, style: LineStyle): void;
  poly(points: [number, number][], style: PolyStyle): void;
  circle(x: number, y: number, radius: number, style: CircleStyle): void;
  text(text: string, x: number, y: number, style: TextStyle): void;
  measure(text: string, size: number, weight?: number, tabular?: boolean): number;
}

const WIDTH_TOLERANCE = 0.001;

/** Cuts a text from the end until it and "…" fit `width`; white space before the "…" goes. */
export function truncateToWidth(
  text: string,
  width: number,
  measure: (text: string) => number,
): string {
  // Widths reach here through sums (widest label + padding − padding) that may come back a
  // hair smaller; the text that fits must not lose its end to rounding.
  const fits = (candidate: string) => measure(candidate) <= width + WIDTH_TOLERANCE;
  if (fits(text)) return text;
  const graphemes = Array.from(
    new Intl.Segmenter(undefined, { granularity: "grapheme" }).segment(text),
    (s) => s.segment,
  );
  while (graphemes.length > 0) {
    graphemes.pop();
    const candidate = `${graphemes.join("").trimEnd()}…`;
    if (fits(candidate)) return candidate;
  }
  return "…";
}

/** Words on at most `lines` lines of `width`; the last line takes the rest, truncated. */
export function wrapToWidth(
  text: string,
  width: number,
  lines: number,
  measure: (text: string) => number,
): string[] {
  const words = text.split(/\s+/).filter((word) => word !== "");
  const result: string[] = [];
  let current = "";
  for (let index = 0; index < words.length; index += 1) {
    const word = words[index]!;
    if (result.length === lines - 1) {
      const rest = [current, ...words.slice(index)].filter((part) => part !== "").join(" ");
      result.push(truncateToWidth(rest, width, measure));
      return result;
    }
    const candidate = current === "" ? word : `${current} ${word}`;
    if (current === "" || measure(candidate) <= width) current = candidate;
    else {
      result.push(current);
      current = word;
    }
  }
  if (current !== "") result.push(truncateToWidth(current, width, measure));
  return result.slice(0, lines);
}
