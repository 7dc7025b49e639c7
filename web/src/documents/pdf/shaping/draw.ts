// Drawing shaped lines onto a PDF page: text in its face and colour, code on a tinted panel,
// italic by slanting, citations raised, symbols as outlines, links underlined and collected.
import {
  LineCapStyle,
  degrees,
  popGraphicsState,
  pushGraphicsState,
  rgb,
  setCharacterSpacing,
  type PDFPage,
  type RGB,
} from "pdf-lib";
import { DOCUMENT_THEME } from "../../theme/theme";
import { balancedLines, inlineRuns, words, type Line } from "./lines";
import {
  TONE_COLORS,
  runStyle,
  type Measured,
  type RunStyle,
  type Shaper,
  type SymbolRun,
} from "./shaper";
import { BOX_SYMBOL, OVERLINE_SYMBOL, VECTOR_SYMBOLS } from "./symbols";

const C = DOCUMENT_THEME.colors;
const segmenter = new Intl.Segmenter(undefined, { granularity: "grapheme" });

const colorCache = new Map<string, RGB>();
export function color(hex: string): RGB {
  let value = colorCache.get(hex);
  if (value === undefined) {
    const number = Number.parseInt(hex.slice(1), 16);
    value = rgb(((number >> 16) & 255) / 255, ((number >> 8) & 255) / 255, (number & 255) / 255);
    colorCache.set(hex, value);
  }
  return value;
}

export type LinkRect = {
  page: number;
  x1: number;
  y1: number;
  x2: number;
  y2: number;
  href: string;
};
export type PageTarget = { page: PDFPage; index: number; links: LinkRect[] };
export type Align = "left" | "center" | "right";

function graphemeCount(text: string): number {
  let count = 0;
  for (const _ of segmenter.segment(text)) count += 1;
  return count;
}

function addLink(
  target: PageTarget,
  href: string,
  x1: number,
  x2: number,
  baseline: number,
  size: number,
): void {
  const rect = {
    page: target.index,
    x1,
    y1: baseline - 0.3 * size,
    x2,
    y2: baseline + 0.9 * size,
    href,
  };
  const last = target.links[target.links.length - 1];
  if (
    last !== undefined &&
    last.page === rect.page &&
    last.href === href &&
    Math.abs(last.y1 - rect.y1) < 1 &&
    rect.x1 - last.x2 < 6
  ) {
    last.x2 = Math.max(last.x2, rect.x2);
    last.y2 = Math.max(last.y2, rect.y2);
    return;
  }
  target.links.push(rect);
}

function drawSymbol(
  shaper: Shaper,
  target: PageTarget,
  run: Measured<SymbolRun>,
  x: number,
  baseline: number,
  size: number,
  before: Measured | undefined,
): void {
  const fill = color(run.tone !== undefined ? TONE_COLORS[run.tone] : run.style.color);
  if (run.symbol === OVERLINE_SYMBOL) {
    const letter = run.over ?? "";
    const width =
      before?.kind === "text" ? shaper.measure({ ...before, text: letter }, size).width : 0;
    const height = /[\p{Lu}\p{N}]/u.test(letter) ? 0.84 * size : 0.66 * size;
    target.page.drawLine({
      start: { x: x - width, y: baseline + height },
      end: { x, y: baseline + height },
      thickness: 0.06 * size,
      color: fill,
    });
    return;
  }
  const symbol = VECTOR_SYMBOLS.get(run.symbol) ?? VECTOR_SYMBOLS.get(BOX_SYMBOL)!;
  const stroke = run.style.weight === 600 ? 95 : 70;
  for (const shape of symbol.shapes) {
    target.page.drawSvgPath(shape.path, {
      x,
      y: baseline,
      scale: run.size / 1000,
      ...(shape.fill === true
        ? { color: fill }
        : {
            borderColor: fill,
            borderWidth: stroke * (shape.weight ?? 1),
            borderLineCap: LineCapStyle.Round,
          }),
    });
  }
}

/** Draws one line with its top at `top`; returns nothing, links go to the target. */
export function drawLine(
  shaper: Shaper,
  target: PageTarget,
  line: Line,
  x: number,
  top: number,
  lineHeight: number,
  size: number,
  width: number,
  align: Align = "left",
  tracking = 0,
): void {
  const baseline = top - (lineHeight + 0.72 * size) / 2;
  const trackedWidth =
    line.width +
    (tracking === 0
      ? 0
      : line.runs.reduce(
          (sum, run) =>
            sum + (run.kind === "text" ? tracking * run.size * graphemeCount(run.text) : 0),
          0,
        ));
  let cursor =
    x +
    (align === "right"
      ? width - trackedWidth
      : align === "center"
        ? (width - trackedWidth) / 2
        : 0);
  const page = target.page;
  if (tracking !== 0) page.pushOperators(pushGraphicsState(), setCharacterSpacing(tracking * size));
  line.runs.forEach((run, index) => {
    if (run.kind === "symbol") {
      drawSymbol(shaper, target, run, cursor, baseline, size, line.runs[index - 1]);
      cursor += run.width;
      return;
    }
    const advance =
      run.width + (tracking === 0 ? 0 : tracking * run.size * graphemeCount(run.text));
    if (run.style.code) {
      page.drawRectangle({
        x: cursor - 1.5,
        y: baseline - 0.32 * run.size,
        width: run.width + 3,
        height: 1.24 * run.size,
        color: color(C.panel),
      });
    }
    if (run.text.trim() !== "") {
      page.drawText(run.text, {
        x: cursor,
        y: baseline + (run.style.cite ? 0.66 * run.size : 0),
        size: run.size,
        font: shaper.font(run.style),
        color: color(run.style.code ? C.ink : run.style.color),
        ...(run.style.italic && { ySkew: degrees(10) }),
      });
    }
    if (run.style.href !== undefined) {
      page.drawLine({
        start: { x: cursor, y: baseline - 0.16 * size },
        end: { x: cursor + advance, y: baseline - 0.16 * size },
        thickness: 0.45,
        color: color(C.accent),
        opacity: 0.55,
      });
      addLink(target, run.style.href, cursor, cursor + advance, baseline, size);
    }
    cursor += advance;
  });
  if (tracking !== 0) page.pushOperators(popGraphicsState());
}

export type TextOptions = {
  weight?: 400 | 500 | 600;
  color?: string;
  align?: Align;
  tnum?: boolean;
  tracking?: number;
};

/** One line of literal text with its baseline at y; returns its width. */
export function drawText(
  shaper: Shaper,
  target: PageTarget,
  text: string,
  x: number,
  y: number,
  size: number,
  options: TextOptions = {},
): number {
  const style = runStyle(
    options.color ?? C.ink,
    options.weight ?? 400,
    false,
    options.tnum ?? false,
  );
  const collapsed = text.replace(/\s+/g, " ");
  const lines = balancedLines(shaper, collapsed, style, size, Number.POSITIVE_INFINITY, true);
  const line = lines[0] ?? { runs: [], width: 0 };
  const lineHeight = size * 1.2;
  const top = y + (lineHeight + 0.72 * size) / 2;
  const left =
    options.align === "right"
      ? x - line.width
      : options.align === "center"
        ? x - line.width / 2
        : x;
  drawLine(
    shaper,
    target,
    line,
    left,
    top,
    lineHeight,
    size,
    line.width,
    "left",
    options.tracking ?? 0,
  );
  return line.width;
}

/** Width of a literal text on one line. */
export function measureText(
  shaper: Shaper,
  text: string,
  size: number,
  weight: 400 | 500 | 600 = 400,
  tabular = false,
): number {
  const style = runStyle(C.ink, weight, false, tabular);
  const items = words(shaper, inlineRuns(shaper, text.replace(/\s+/g, " "), style, true), size);
  return items.reduce((sum, item) => sum + (item.kind === "break" ? 0 : item.width), 0);
}

/** The text cut from its end, with "…", so that it fits `width` in the regular face. */
export function truncate(
  shaper: Shaper,
  text: string,
  size: number,
  width: number,
  style: Partial<RunStyle> = {},
): string {
  const weight = style.weight ?? 400;
  const fits = (candidate: string) =>
    measureText(shaper, candidate, size, weight, style.tnum ?? false) <= width;
  if (fits(text)) return text;
  const graphemes = Array.from(segmenter.segment(text), (segment) => segment.segment);
  let low = 0;
  let high = graphemes.length;
  while (low < high) {
    const middle = Math.ceil((low + high) / 2);
    if (fits(`${graphemes.slice(0, middle).join("").trimEnd()}…`)) low = middle;
    else high = middle - 1;
  }
  return `${graphemes.slice(0, low).join("").trimEnd()}…`;
}
