// A chart drawing surface that records shapes for the preview to render as SVG elements. Theme
// colours become the preview's theme variables, so a chart follows the dark theme.
import { DOCUMENT_THEME } from "../theme/theme";
import type {
  ChartSurface,
  CircleStyle,
  Corners,
  LineStyle,
  PolyStyle,
  RectStyle,
  TextStyle,
} from "../charts/surface";

export type ChartShape =
  | { kind: "path"; d: string; fill?: string; stroke?: string; width?: number; opacity?: number }
  | {
      kind: "line";
      x1: number;
      y1: number;
      x2: number;
      y2: number;
      stroke: string;
      width: number;
      dash?: string;
      opacity?: number;
    }
  | {
      kind: "poly";
      points: string;
      close: boolean;
      fill?: string;
      stroke?: string;
      width?: number;
      opacity?: number;
    }
  | {
      kind: "circle";
      x: number;
      y: number;
      r: number;
      fill?: string;
      stroke?: string;
      width?: number;
    }
  | {
      kind: "text";
      text: string;
      x: number;
      y: number;
      size: number;
      weight: number;
      color: string;
      anchor: "start" | "middle" | "end";
      tabular: boolean;
    };

export const PREVIEW_FONT_STACK =
  "'Segoe UI Variable Text', 'Segoe UI', -apple-system, BlinkMacSystemFont, system-ui, sans-serif";

const THEME_VARIABLES: Record<string, string> = {};
for (const name of ["faint", "line", "grid", "panel", "muted", "body", "accent", "ink"] as const) {
  THEME_VARIABLES[DOCUMENT_THEME.colors[name].toLowerCase()] = `var(--doc-${name})`;
}

/** A theme colour as its preview variable; other colours as they are. */
export function themeColor(color: string | undefined): string | undefined {
  if (color === undefined) return undefined;
  return THEME_VARIABLES[color.toLowerCase()] ?? color;
}

const round = (value: number) => Math.round(value * 100) / 100;

function radii(corners: Corners | undefined, width: number, height: number): number[] {
  const limit = Math.max(0, Math.min(width, height) / 2);
  const list =
    typeof corners === "number" ? [corners, corners, corners, corners] : (corners ?? [0, 0, 0, 0]);
  return list.map((radius) => Math.max(0, Math.min(radius, limit)));
}

/** A rectangle as a path with each corner rounded (top-left, top-right, bottom-right, bottom-left). */
export function roundedRectPath(
  x: number,
  y: number,
  width: number,
  height: number,
  corners?: Corners,
): string {
  const [tl, tr, br, bl] = radii(corners, width, height) as [number, number, number, number];
  const r = round;
  return [
    `M${r(x + tl)} ${r(y)}`,
    `H${r(x + width - tr)}`,
    tr > 0 ? `A${r(tr)} ${r(tr)} 0 0 1 ${r(x + width)} ${r(y + tr)}` : "",
    `V${r(y + height - br)}`,
    br > 0 ? `A${r(br)} ${r(br)} 0 0 1 ${r(x + width - br)} ${r(y + height)}` : "",
    `H${r(x + bl)}`,
    bl > 0 ? `A${r(bl)} ${r(bl)} 0 0 1 ${r(x)} ${r(y + height - bl)}` : "",
    `V${r(y + tl)}`,
    tl > 0 ? `A${r(tl)} ${r(tl)} 0 0 1 ${r(x + tl)} ${r(y)}` : "",
    "Z",
  ]
    .filter((part) => part !== "")
    .join("");
}

type Measure = (text: string, size: number, weight: number) => number;

let canvasContext: CanvasRenderingContext2D | null | undefined;

function canvasMeasure(): Measure | undefined {
  if (canvasContext === undefined) {
    canvasContext = null;
    // jsdom has canvas elements without drawing; it says so through navigator.
    if (typeof document !== "undefined" && !/jsdom/i.test(navigator.userAgent)) {
      try {
        canvasContext = document.createElement("canvas").getContext("2d");
      } catch {
        canvasContext = null;
      }
    }
  }
  const context = canvasContext;
  if (context === null) return undefined;
  return (text, size, weight) => {
    context.font = `${weight} ${size}px ${PREVIEW_FONT_STACK}`;
    return context.measureText(text).width;
  };
}

const estimate: Measure = (text, size) => 0.56 * size * Array.from(text).length;

export class RecordingSurface implements ChartSurface {
  readonly shapes: ChartShape[] = [];
  private readonly measureText: Measure;

  constructor(measure?: Measure) {
    this.measureText = measure ?? canvasMeasure() ?? estimate;
  }

  rect(x: number, y: number, width: number, height: number, style: RectStyle): void {
    this.shapes.push({
      kind: "path",
      d: roundedRectPath(x, y, width, height, style.radius),
      ...optional("fill", themeColor(style.fill)),
      ...optional("stroke", themeColor(style.stroke)),
      ...optional("width", style.strokeWidth),
      ...optional("opacity", style.opacity),
    });
  }

  line(x1: number, y1: number, x2: number, y2: number, style: LineStyle): void {
    this.shapes.push({
      kind: "line",
      x1: round(x1),
      y1: round(y1),
      x2: round(x2),
      y2: round(y2),
      stroke: themeColor(style.stroke)!,
      width: style.width ?? 1,
      ...optional("dash", style.dash?.join(" ")),
      ...optional("opacity", style.opacity),
    });
  }

  poly(points: [number, number][], style: PolyStyle): void {
    this.shapes.push({
      kind: "poly",
      points: points.map(([x, y]) => `${round(x)},${round(y)}`).join(" "),
      close: style.close ?? false,
      ...optional("fill", themeColor(style.fill)),
      ...optional("stroke", themeColor(style.stroke)),
      ...optional("width", style.width),
      ...optional("opacity", style.opacity),
    });
  }

  circle(x: number, y: number, radius: number, style: CircleStyle): void {
    this.shapes.push({
      kind: "circle",
      x: round(x),
      y: round(y),
      r: round(radius),
      ...optional("fill", themeColor(style.fill)),
      ...optional("stroke", themeColor(style.stroke)),
      ...optional("width", style.width),
    });
  }

  text(text: string, x: number, y: number, style: TextStyle): void {
    this.shapes.push({
      kind: "text",
      text,
      x: round(x),
      y: round(y),
      size: style.size,
      weight: style.weight ?? 400,
      color: themeColor(style.color) ?? "var(--doc-ink)",
      anchor: style.align === "center" ? "middle" : style.align === "right" ? "end" : "start",
      tabular: style.tnum ?? false,
    });
  }

  measure(text: string, size: number, weight = 400): number {
    return this.measureText(text, size, weight >= 600 ? 600 : weight);
  }
}

function optional<K extends string, V>(key: K, value: V | undefined): { [P in K]?: V } {
  return (value === undefined ? {} : { [key]: value }) as { [P in K]?: V };
}
