// The chart drawing surface on a PDF page: origin at the chart's top-left corner, y downwards.
import { LineCapStyle, type PDFPage } from "pdf-lib";
import type { ChartSurface, Corners } from "../../charts/surface";
import { color, drawText, measureText, type PageTarget } from "./draw";
import type { Shaper } from "./shaper";

function roundedPath(width: number, height: number, corners: Corners | undefined): string {
  const [tl, tr, br, bl] = (
    Array.isArray(corners) ? corners : [corners ?? 0, corners ?? 0, corners ?? 0, corners ?? 0]
  ).map((radius) => Math.max(0, Math.min(radius, width / 2, height / 2))) as [
    number,
    number,
    number,
    number,
  ];
  return (
    `M${tl} 0 H${width - tr} Q${width} 0 ${width} ${tr} V${height - br} Q${width} ${height} ${width - br} ${height} ` +
    `H${bl} Q0 ${height} 0 ${height - bl} V${tl} Q0 0 ${tl} 0 Z`
  );
}

/** Rounded rectangle on a page in page coordinates (x, y of the top-left corner, y upwards). */
export function drawRoundedRect(
  page: PDFPage,
  x: number,
  top: number,
  width: number,
  height: number,
  radius: Corners,
  fill: string,
  opacity = 1,
): void {
  if (width <= 0 || height <= 0) return;
  page.drawSvgPath(roundedPath(width, height, radius), { x, y: top, color: color(fill), opacity });
}

export function pdfChartSurface(
  shaper: Shaper,
  target: PageTarget,
  left: number,
  top: number,
): ChartSurface {
  const page = target.page;
  const X = (x: number) => left + x;
  const Y = (y: number) => top - y;
  return {
    rect(x, y, width, height, style) {
      if (width <= 0 || height <= 0) return;
      const path = roundedPath(width, height, style.radius);
      page.drawSvgPath(path, {
        x: X(x),
        y: Y(y),
        ...(style.fill !== undefined && { color: color(style.fill) }),
        ...(style.stroke !== undefined && {
          borderColor: color(style.stroke),
          borderWidth: style.strokeWidth ?? 1,
        }),
        ...(style.opacity !== undefined && {
          opacity: style.opacity,
          borderOpacity: style.opacity,
        }),
      });
    },
    line(x1, y1, x2, y2, style) {
      page.drawLine({
        start: { x: X(x1), y: Y(y1) },
        end: { x: X(x2), y: Y(y2) },
        thickness: style.width ?? 1,
        color: color(style.stroke),
        ...(style.dash !== undefined && { dashArray: style.dash }),
        ...(style.opacity !== undefined && { opacity: style.opacity }),
      });
    },
    poly(points, style) {
      if (points.length < 2) return;
      const path = `M${points.map(([x, y]) => `${x.toFixed(2)} ${y.toFixed(2)}`).join(" L")}${style.close === true ? " Z" : ""}`;
      page.drawSvgPath(path, {
        x: left,
        y: top,
        ...(style.fill !== undefined && { color: color(style.fill) }),
        ...(style.stroke !== undefined && {
          borderColor: color(style.stroke),
          borderWidth: style.width ?? 1,
          borderLineCap: LineCapStyle.Round,
        }),
        ...(style.opacity !== undefined && {
          opacity: style.opacity,
          borderOpacity: style.opacity,
        }),
      });
    },
    circle(x, y, radius, style) {
      page.drawCircle({
        x: X(x),
        y: Y(y),
        size: radius,
        ...(style.fill !== undefined && { color: color(style.fill) }),
        ...(style.stroke !== undefined && {
          borderColor: color(style.stroke),
          borderWidth: style.width ?? 1,
        }),
      });
    },
    text(text, x, y, style) {
      drawText(shaper, target, text, X(x), Y(y), style.size, {
        weight: (style.weight ?? 400) >= 600 ? 600 : (style.weight ?? 400) >= 500 ? 500 : 400,
        color: style.color ?? "#18181B",
        align: style.align ?? "left",
        tnum: style.tnum ?? false,
      });
    },
    measure(text, size, weight = 400, tabular = false) {
      return measureText(
        shaper,
        text,
        size,
        weight >= 600 ? 600 : weight >= 500 ? 500 : 400,
        tabular,
      );
    },
  };
}
