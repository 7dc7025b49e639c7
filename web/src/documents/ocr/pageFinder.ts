// Finding the sheet of paper in a photo of a page lying on a desk. Everything around the page
// (a dark or wooden desk, a lamp's fall-off) is no paper: evening its light turns it into
// bright noise with a dark halo around the page, and its texture breaks the engine's lines. The
// page is found by its edges against the desk, so that the picture can be cut to it and drawn
// straight, perspective and all, before anything else is measured on it.
//
// The measure: on a coarse grid of the picture with the text closed away, the bright paper and
// the darker desk fall apart at one threshold (Otsu's); the largest bright region, its holes
// filled, is the page when it is shaped like a four-cornered sheet, leaves room for a desk
// around it, and leaves no text outside it. Otherwise nothing is found and the picture is read
// as it is.
import type { GreyImage } from "./deskew";

export interface Point {
  x: number;
  y: number;
}

/** A page's corners in picture pixels: top left, top right, bottom right, bottom left. */
export type PageCorners = readonly [Point, Point, Point, Point];

/** The page found: its corners, and how far (in pixels) its edge may lie inside them. */
export interface FoundPage {
  corners: PageCorners;
  edge: number;
}

/** The longer side of the grid the page is looked for on. */
const GRID_SIDE = 200;
/** Cells the grid is closed by, either way: more than the gap between two lines of text. */
const CLOSING_CELLS = 2;
/** Paper brighter than the desk by less than this (grey levels) is not told apart from it. */
const LEAST_CONTRAST = 28;
/**
 * The page covers at least this share of the picture (a sticky note on a desk covers a few
 * hundredths)...
 */
const LEAST_SHARE = 0.02;
/** ...and at most this share: a page filling the picture has no desk to cut away. */
const MOST_SHARE = 0.93;
/** The bright region fills its four corners' outline at least this well (a sheet's shape). */
const LEAST_FILL = 0.9;
/** At most this share of the picture's inked cells may lie outside the page. */
const MOST_INK_OUTSIDE = 0.04;
/** A cell whose pixels spread by this much (standard deviation) carries ink or texture. */
const INKED_SPREAD = 0.22;

export interface Grid {
  data: Float32Array;
  spread: Float32Array;
  width: number;
  height: number;
  cell: number;
}

/** The picture's brightness per cell of a coarse grid, with how much it varies inside the cell. */
export function gridOf(image: GreyImage): Grid {
  const { data, width, height } = image;
  const cell = Math.max(1, Math.ceil(Math.max(width, height) / GRID_SIDE));
  const gridWidth = Math.ceil(width / cell);
  const gridHeight = Math.ceil(height / cell);
  const sums = new Float64Array(gridWidth * gridHeight);
  const squares = new Float64Array(gridWidth * gridHeight);
  const counts = new Uint32Array(gridWidth * gridHeight);
  for (let y = 0; y < height; y += 1) {
    const row = Math.floor(y / cell) * gridWidth;
    for (let x = 0; x < width; x += 1) {
      const at = row + Math.floor(x / cell);
      const value = data[y * width + x]!;
      sums[at] = sums[at]! + value;
      squares[at] = squares[at]! + value * value;
      counts[at] = counts[at]! + 1;
    }
  }
  const mean = Float32Array.from(sums, (sum, at) => sum / counts[at]!);
  const spread = Float32Array.from(squares, (square, at) => {
    const m = mean[at]!;
    return Math.sqrt(Math.max(0, square / counts[at]! - m * m));
  });
  return { data: mean, spread, width: gridWidth, height: gridHeight, cell };
}

function filtered(
  values: Float32Array,
  width: number,
  height: number,
  radius: number,
  pick: (a: number, b: number) => number,
): Float32Array {
  const rows = new Float32Array(values.length);
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      let value = values[y * width + x]!;
      for (let d = -radius; d <= radius; d += 1) {
        value = pick(value, values[y * width + Math.min(width - 1, Math.max(0, x + d))]!);
      }
      rows[y * width + x] = value;
    }
  }
  const out = new Float32Array(values.length);
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      let value = rows[y * width + x]!;
      for (let d = -radius; d <= radius; d += 1) {
        value = pick(value, rows[Math.min(height - 1, Math.max(0, y + d)) * width + x]!);
      }
      out[y * width + x] = value;
    }
  }
  return out;
}

/** Otsu's threshold of the values, with the means of the two classes it splits them into. */
export function otsuSplit(values: Float32Array): {
  threshold: number;
  dark: number;
  bright: number;
} {
  const histogram = new Float64Array(256);
  for (const value of values) {
    const bin = Math.min(255, Math.max(0, Math.round(value)));
    histogram[bin] = histogram[bin]! + 1;
  }
  const total = values.length;
  let sumAll = 0;
  for (let bin = 0; bin < 256; bin += 1) sumAll += bin * histogram[bin]!;
  let best = { threshold: 0, score: -1, dark: 0, bright: 0 };
  let weightDark = 0;
  let sumDark = 0;
  for (let bin = 0; bin < 255; bin += 1) {
    weightDark += histogram[bin]!;
    sumDark += bin * histogram[bin]!;
    const weightBright = total - weightDark;
    if (weightDark === 0 || weightBright === 0) continue;
    const dark = sumDark / weightDark;
    const bright = (sumAll - sumDark) / weightBright;
    const score = weightDark * weightBright * (bright - dark) ** 2;
    if (score > best.score) best = { threshold: bin + 0.5, score, dark, bright };
  }
  return best;
}

/** The largest 4-connected region of the mask, its holes filled, as a mask of its own. */
function largestRegionFilled(mask: Uint8Array, width: number, height: number): Uint8Array {
  const label = new Int32Array(mask.length).fill(-1);
  const stack: number[] = [];
  let bestLabel = -1;
  let bestSize = 0;
  let next = 0;
  for (let start = 0; start < mask.length; start += 1) {
    if (mask[start] === 0 || label[start] !== -1) continue;
    let size = 0;
    label[start] = next;
    stack.push(start);
    while (stack.length > 0) {
      const at = stack.pop()!;
      size += 1;
      const x = at % width;
      const neighbours = [
        x > 0 ? at - 1 : -1,
        x < width - 1 ? at + 1 : -1,
        at >= width ? at - width : -1,
        at + width < mask.length ? at + width : -1,
      ];
      for (const n of neighbours) {
        if (n >= 0 && mask[n] === 1 && label[n] === -1) {
          label[n] = next;
          stack.push(n);
        }
      }
    }
    if (size > bestSize) {
      bestSize = size;
      bestLabel = next;
    }
    next += 1;
  }
  // Everything the border reaches without crossing the region lies outside it.
  const outside = new Uint8Array(mask.length);
  for (let x = 0; x < width; x += 1) stack.push(x, (height - 1) * width + x);
  for (let y = 0; y < height; y += 1) stack.push(y * width, y * width + width - 1);
  while (stack.length > 0) {
    const at = stack.pop()!;
    if (outside[at] === 1 || label[at] === bestLabel) continue;
    outside[at] = 1;
    const x = at % width;
    if (x > 0) stack.push(at - 1);
    if (x < width - 1) stack.push(at + 1);
    if (at >= width) stack.push(at - width);
    if (at + width < mask.length) stack.push(at + width);
  }
  return Uint8Array.from(outside, (out) => (bestLabel >= 0 && out === 0 ? 1 : 0));
}

function quadArea(corners: PageCorners): number {
  let twice = 0;
  for (let index = 0; index < 4; index += 1) {
    const a = corners[index]!;
    const b = corners[(index + 1) % 4]!;
    twice += a.x * b.y - b.x * a.y;
  }
  return Math.abs(twice) / 2;
}

/** Whether the point lies inside the convex four-cornered outline (corners in order). */
export function insideCorners(corners: PageCorners, x: number, y: number): boolean {
  let sign = 0;
  for (let index = 0; index < 4; index += 1) {
    const a = corners[index]!;
    const b = corners[(index + 1) % 4]!;
    const cross = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
    if (cross === 0) continue;
    const side = Math.sign(cross);
    if (sign === 0) sign = side;
    else if (side !== sign) return false;
  }
  return true;
}

/** A straight edge: along = slope × across + offset. */
interface Edge {
  slope: number;
  offset: number;
}

/** The least-squares line through the points, fitted again without those far off it. */
function fittedEdge(points: readonly [number, number][]): Edge | undefined {
  const fit = (chosen: readonly [number, number][]): Edge | undefined => {
    const n = chosen.length;
    if (n < 3) return undefined;
    let sa = 0;
    let sb = 0;
    let saa = 0;
    let sab = 0;
    for (const [a, b] of chosen) {
      sa += a;
      sb += b;
      saa += a * a;
      sab += a * b;
    }
    const den = n * saa - sa * sa;
    if (den === 0) return undefined;
    const slope = (n * sab - sa * sb) / den;
    return { slope, offset: (sb - slope * sa) / n };
  };
  const first = fit(points);
  if (first === undefined) return undefined;
  // The corners a lamp leaves dark, or a finger on the edge, fall off the line.
  const near = points.filter(([a, b]) => Math.abs(first.slope * a + first.offset - b) <= 1.5);
  return fit(near) ?? first;
}

/** Where a row-wise edge (y = f(x)) meets a column-wise one (x = g(y)). */
function meeting(rowEdge: Edge, columnEdge: Edge): Point | undefined {
  // y = a x + b, x = c y + d  =>  y = a (c y + d) + b
  const den = 1 - rowEdge.slope * columnEdge.slope;
  if (Math.abs(den) < 1e-6) return undefined;
  const y = (rowEdge.slope * columnEdge.offset + rowEdge.offset) / den;
  return { x: columnEdge.slope * y + columnEdge.offset, y };
}

/** Cells by which the fitted corners may lie from the region's outermost cells. */
const CORNER_AGREEMENT = 4;

/** The region's outermost cells towards each corner (top left, top right, ...). */
function extremeCorners(page: Uint8Array, width: number, height: number): PageCorners {
  const best = [
    { x: 0, y: 0, score: Infinity },
    { x: 0, y: 0, score: -Infinity },
    { x: 0, y: 0, score: -Infinity },
    { x: 0, y: 0, score: Infinity },
  ];
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      if (page[y * width + x] === 0) continue;
      if (x + y < best[0]!.score) best[0] = { x, y, score: x + y };
      if (x - y > best[1]!.score) best[1] = { x: x + 1, y, score: x - y };
      if (x + y > best[2]!.score) best[2] = { x: x + 1, y: y + 1, score: x + y };
      if (x - y < best[3]!.score) best[3] = { x, y: y + 1, score: x - y };
    }
  }
  return best.map(({ x, y }) => ({ x, y })) as unknown as PageCorners;
}

/** The share of a region's span whose edge points are fitted: its ends may be rounded off. */
const EDGE_SPAN = 0.7;

/** The sheet's corners in grid cells: where straight lines along its four edges meet. */
function sheetCorners(page: Uint8Array, width: number, height: number): PageCorners | undefined {
  const top: [number, number][] = [];
  const bottom: [number, number][] = [];
  const left: [number, number][] = [];
  const right: [number, number][] = [];
  const firstRow = new Int32Array(width).fill(-1);
  const lastRow = new Int32Array(width).fill(-1);
  const firstColumn = new Int32Array(height).fill(-1);
  const lastColumn = new Int32Array(height).fill(-1);
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      if (page[y * width + x] === 0) continue;
      if (firstRow[x] === -1) firstRow[x] = y;
      lastRow[x] = y;
      if (firstColumn[y] === -1) firstColumn[y] = x;
      lastColumn[y] = x;
    }
  }
  const spanOf = (marks: Int32Array) => {
    const used = [...marks.keys()].filter((at) => marks[at] !== -1);
    const from = used[0] ?? 0;
    const to = used.at(-1) ?? 0;
    const margin = ((to - from) * (1 - EDGE_SPAN)) / 2;
    return used.filter((at) => at >= from + margin && at <= to - margin);
  };
  for (const x of spanOf(firstRow)) {
    top.push([x + 0.5, firstRow[x]!]);
    bottom.push([x + 0.5, lastRow[x]! + 1]);
  }
  for (const y of spanOf(firstColumn)) {
    left.push([y + 0.5, firstColumn[y]!]);
    right.push([y + 0.5, lastColumn[y]! + 1]);
  }
  const edges = [top, right, bottom, left].map(fittedEdge);
  if (edges.some((edge) => edge === undefined)) return undefined;
  const [t, r, b, l] = edges as Edge[];
  const corners = [meeting(t!, l!), meeting(t!, r!), meeting(b!, r!), meeting(b!, l!)];
  if (corners.some((corner) => corner === undefined)) return undefined;
  return corners as unknown as PageCorners;
}

/**
 * The page's corners in the picture's pixels, or undefined when no sheet stands out from a desk
 * around it (a page filling the photo, a screenshot, a picture without a page).
 */
export function findPage(image: GreyImage): FoundPage | undefined {
  const grid = gridOf(image);
  const { width, height, cell } = grid;
  if (width < 8 || height < 8) return undefined;
  // Closing: the paper's brightness spreads over the lines of text on it.
  const closed = filtered(
    filtered(grid.data, width, height, CLOSING_CELLS, Math.max),
    width,
    height,
    CLOSING_CELLS,
    Math.min,
  );
  const split = otsuSplit(closed);
  if (split.bright - split.dark < LEAST_CONTRAST) return undefined;
  const mask = Uint8Array.from(closed, (value) => (value > split.threshold ? 1 : 0));
  const page = largestRegionFilled(mask, width, height);
  let area = 0;
  for (const inside of page) area += inside;
  const share = area / (width * height);
  if (share < LEAST_SHARE || share > MOST_SHARE) return undefined;
  const corners = sheetCorners(page, width, height);
  if (corners === undefined) return undefined;
  // The fitted edges must meet where the region itself has its corners; where they do not (a
  // long, narrow strip whose short edges were fitted to its long ones), nothing is cut.
  const extremes = extremeCorners(page, width, height);
  const apart = corners.map((corner, index) =>
    Math.hypot(corner.x - extremes[index]!.x, corner.y - extremes[index]!.y),
  );
  if (Math.max(...apart) > CORNER_AGREEMENT) return undefined;
  const outline = quadArea(corners);
  if (outline <= 0 || area / outline < LEAST_FILL || area / outline > 1 / LEAST_FILL) {
    return undefined;
  }
  // Text outside the sheet (a page half in shadow, a screenshot's dark panel): the bright region
  // is not the whole page, and cutting to it would lose words.
  let inked = 0;
  let inkedOutside = 0;
  for (let at = 0; at < grid.data.length; at += 1) {
    const mean = grid.data[at]!;
    if (grid.spread[at]! < INKED_SPREAD * Math.max(mean, 40)) continue;
    inked += 1;
    const x = at % width;
    const y = Math.floor(at / width);
    // Cells along the sheet's edge carry the edge itself, not ink.
    const nearPage = [-1, 0, 1].some((dy) =>
      [-1, 0, 1].some((dx) => {
        const nx = Math.min(width - 1, Math.max(0, x + dx));
        const ny = Math.min(height - 1, Math.max(0, y + dy));
        return page[ny * width + nx] === 1;
      }),
    );
    if (!nearPage) inkedOutside += 1;
  }
  if (inked > 0 && inkedOutside > MOST_INK_OUTSIDE * inked) return undefined;
  const inPixels = corners.map(({ x, y }) => ({
    x: Math.min(image.width, Math.max(0, x * cell)),
    y: Math.min(image.height, Math.max(0, y * cell)),
  })) as unknown as PageCorners;
  return { corners: inPixels, edge: cell };
}

/** Ink spread (grey levels) that marks a cell as carrying text strokes on any background. */
const LEAST_INK_SPREAD = 12;
/** Inked cells needed at least to judge the background at all. */
const LEAST_INKED_CELLS = 12;
/** A cell darker than this is dark (grey levels). */
const DARK_CELL = 110;

/**
 * Whether the picture shows light text on a dark background (a dark-mode screen, a terminal):
 * in most of its text-carrying cells most pixels are darker than the cell's mean (thin bright
 * strokes on dark), and most of the picture is dark. A page lying on a dark desk is not: its
 * text is dark strokes on bright paper, and the desk carries no text.
 */
export function darkBackground(image: GreyImage): boolean {
  const { data, width, height } = image;
  // Cells large enough to hold strokes and the background between them.
  const cell = Math.max(8, Math.ceil(Math.max(width, height) / 100));
  const gridWidth = Math.ceil(width / cell);
  const cells = gridWidth * Math.ceil(height / cell);
  const sums = new Float64Array(cells);
  const squares = new Float64Array(cells);
  const counts = new Uint32Array(cells);
  const cellOf = (x: number, y: number) => Math.floor(y / cell) * gridWidth + Math.floor(x / cell);
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      const at = cellOf(x, y);
      const value = data[y * width + x]!;
      sums[at] = sums[at]! + value;
      squares[at] = squares[at]! + value * value;
      counts[at] = counts[at]! + 1;
    }
  }
  const means = Float64Array.from(sums, (sum, at) => sum / counts[at]!);
  const below = new Uint32Array(cells);
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      const at = cellOf(x, y);
      if (data[y * width + x]! < means[at]!) below[at] = below[at]! + 1;
    }
  }
  let inked = 0;
  let lightStrokes = 0;
  let dark = 0;
  for (let at = 0; at < cells; at += 1) {
    const mean = means[at]!;
    const spread = Math.sqrt(Math.max(0, squares[at]! / counts[at]! - mean * mean));
    if (mean < DARK_CELL) dark += 1;
    if (spread < Math.max(LEAST_INK_SPREAD, 0.15 * mean)) continue;
    inked += 1;
    if (below[at]! > 0.5 * counts[at]!) lightStrokes += 1;
  }
  return inked >= LEAST_INKED_CELLS && lightStrokes >= 0.6 * inked && dark >= 0.4 * cells;
}

/** The picture with dark and light swapped. */
export function inverted(image: GreyImage): GreyImage {
  return { ...image, data: image.data.map((value) => 255 - value) };
}
