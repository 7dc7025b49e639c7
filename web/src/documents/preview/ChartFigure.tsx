// A chart of a result document as an SVG figure, drawn with the same drawing as the exports.
import { useMemo } from "react";
import { chartHeight, drawChart } from "../charts/draw";
import type { ReadChart } from "../charts/read";
import { type ChartShape, PREVIEW_FONT_STACK, RecordingSurface } from "./svgSurface";

const CHART_WIDTH = 520;

/** The figure's accessible name: the title, or for statistics their items. */
export function chartName(chart: ReadChart): string {
  if (chart.title !== undefined && chart.title !== "") return chart.title;
  if (chart.type === "stats")
    return chart.items.map((item) => `${item.label}: ${item.value}`).join(", ");
  return "";
}

function Shape({ shape }: { shape: ChartShape }) {
  switch (shape.kind) {
    case "path":
      return (
        <path
          d={shape.d}
          fill={shape.fill ?? "none"}
          stroke={shape.stroke}
          strokeWidth={shape.width}
          opacity={shape.opacity}
        />
      );
    case "line":
      return (
        <line
          x1={shape.x1}
          y1={shape.y1}
          x2={shape.x2}
          y2={shape.y2}
          stroke={shape.stroke}
          strokeWidth={shape.width}
          strokeDasharray={shape.dash}
          opacity={shape.opacity}
        />
      );
    case "poly": {
      const Element = shape.close ? "polygon" : "polyline";
      return (
        <Element
          points={shape.points}
          fill={shape.fill ?? "none"}
          stroke={shape.stroke}
          strokeWidth={shape.width}
          strokeLinejoin="round"
          strokeLinecap="round"
          opacity={shape.opacity}
        />
      );
    }
    case "circle":
      return (
        <circle
          cx={shape.x}
          cy={shape.y}
          r={shape.r}
          fill={shape.fill ?? "none"}
          stroke={shape.stroke}
          strokeWidth={shape.width}
        />
      );
    case "text":
      return (
        <text
          x={shape.x}
          y={shape.y}
          fontSize={shape.size}
          fontWeight={shape.weight}
          fill={shape.color}
          textAnchor={shape.anchor}
          fontFamily={PREVIEW_FONT_STACK}
          style={shape.tabular ? { fontVariantNumeric: "tabular-nums" } : undefined}
        >
          {shape.text}
        </text>
      );
  }
}

export function ChartFigure({ chart }: { chart: ReadChart }) {
  const { shapes, height } = useMemo(() => {
    const surface = new RecordingSurface();
    const height = chartHeight(chart, CHART_WIDTH);
    drawChart(surface, chart, CHART_WIDTH, height);
    return { shapes: surface.shapes, height };
  }, [chart]);
  const name = chartName(chart);
  return (
    <figure className="doc-chart" role="img" aria-label={name === "" ? undefined : name}>
      <svg viewBox={`0 0 ${CHART_WIDTH} ${height}`} aria-hidden="true" focusable="false">
        {shapes.map((shape, index) => (
          <Shape key={index} shape={shape} />
        ))}
      </svg>
    </figure>
  );
}
