// Evening out the light on a photo of a page. The engine splits ink from paper with one
// threshold for the whole picture, so where a shadow lies across half the page, the shaded paper
// is as dark as the ink in the light and half the text is lost.
//
// The paper's own brightness is estimated everywhere on a coarse grid: the bright part of each
// cell (text strokes are thin, so every cell holds some paper), widened over neighbouring
// cells so that headings and bold lines are covered too, then narrowed back so that the edge of
// a shadow stays where it is, and smoothed. Each pixel is then divided by the paper under it:
// the shaded paper turns as white as the lit one, and ink stays dark on both.

import type { GreyImage } from "./deskew";

/** The longer side of the grid the paper is estimated on. */
const GRID_SIDE = 160;
/** Cells the estimate is widened by, either way: wider than a heading's strokes. */
const CLOSING_CELLS = 2;
/** Cells the estimate is smoothed over, either way. */
const SMOOTHING_CELLS = 2;
/**
 * Light counts as uneven when the darker paper (the 5th percentile of the grid) is below this
 * share of the brighter (the 95th). A page on a grey table stays above it and is read as it is.
 */
const UNEVEN_BELOW = 0.6;
/** Paper darker than this is no paper any more: dividing by it would only amplify noise. */
const DARKEST_PAPER = 24;

/** The paper's brightness on a coarse grid: `cell` pixels a side per grid value. */
export interface PaperEstimate {
  data: Float32Array;
  width: number;
  height: number;
  cell: number;
}

function filtered(
  values: Float32Array,
  width: number,
  height: number,
  radius: number,
  pick: (a: number, b: number) => number,
): Float32Array {
  // Separable: along rows, then along columns.
  const rows = new Float32Array(values.length);
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      let value = values[y * width + x]!;
      for (let d = -radius; d <= radius; d += 1) {
        const at = Math.min(width - 1, Math.max(0, x + d));
        value = pick(value, values[y * width + at]!);
      }
      rows[y * width + x] = value;
    }
  }
  const out = new Float32Array(values.length);
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      let value = rows[y * width + x]!;
      for (let d = -radius; d <= radius; d += 1) {
        const at = Math.min(height - 1, Math.max(0, y + d));
        value = pick(value, rows[at * width + x]!);
      }
      out[y * width + x] = value;
    }
  }
  return out;
}

/** The paper's brightness under the picture, as a coarse grid. */
export function paperEstimate(image: GreyImage): PaperEstimate {
  const { data, width, height } = image;
  const cell = Math.max(1, Math.ceil(Math.max(width, height) / GRID_SIDE));
  const gridWidth = Math.ceil(width / cell);
  const gridHeight = Math.ceil(height / cell);
  // Each cell's paper: the mean of its pixels brighter than the cell's mean. Ink lies below the
  // mean, and unlike the single brightest pixel this does not follow the sensor's noise up.
  const sums = new Float64Array(gridWidth * gridHeight);
  const counts = new Uint32Array(gridWidth * gridHeight);
  const cellOf = (x: number, y: number) => Math.floor(y / cell) * gridWidth + Math.floor(x / cell);
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      const at = cellOf(x, y);
      sums[at] = sums[at]! + data[y * width + x]!;
      counts[at] = counts[at]! + 1;
    }
  }
  const cellMean = Float32Array.from(sums, (sum, at) => sum / counts[at]!);
  sums.fill(0);
  counts.fill(0);
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      const at = cellOf(x, y);
      const value = data[y * width + x]!;
      if (value >= cellMean[at]!) {
        sums[at] = sums[at]! + value;
        counts[at] = counts[at]! + 1;
      }
    }
  }
  const grid = Float32Array.from(sums, (sum, at) =>
    counts[at]! > 0 ? sum / counts[at]! : cellMean[at]!,
  );
  const closed = filtered(
    filtered(grid, gridWidth, gridHeight, CLOSING_CELLS, Math.max),
    gridWidth,
    gridHeight,
    CLOSING_CELLS,
    Math.min,
  );
  const area = (2 * SMOOTHING_CELLS + 1) ** 2;
  const smooth = new Float32Array(closed.length);
  for (let index = 0; index < closed.length; index += 1) {
    smooth[index] = boxMean(closed, gridWidth, gridHeight, index, SMOOTHING_CELLS, area);
  }
  return { data: smooth, width: gridWidth, height: gridHeight, cell };
}

function boxMean(
  values: Float32Array,
  width: number,
  height: number,
  index: number,
  radius: number,
  area: number,
): number {
  const x = index % width;
  const y = Math.floor(index / width);
  let sum = 0;
  for (let dy = -radius; dy <= radius; dy += 1) {
    const row = Math.min(height - 1, Math.max(0, y + dy)) * width;
    for (let dx = -radius; dx <= radius; dx += 1) {
      sum += values[row + Math.min(width - 1, Math.max(0, x + dx))]!;
    }
  }
  return sum / area;
}

function percentile(values: Float32Array, share: number): number {
  const sorted = Float32Array.from(values).sort();
  return sorted[Math.min(sorted.length - 1, Math.floor(share * sorted.length))]!;
}

/** Whether the paper is lit so unevenly that one threshold cannot split ink from paper. */
export function unevenlyLit(paper: PaperEstimate): boolean {
  const bright = percentile(paper.data, 0.95);
  if (bright <= 0) return false;
  return percentile(paper.data, 0.05) < bright * UNEVEN_BELOW;
}

/** The paper's brightness at a pixel, between the grid's cell centres. */
function paperAt(paper: PaperEstimate, x: number, y: number): number {
  const gx = Math.min(paper.width - 1, Math.max(0, (x + 0.5) / paper.cell - 0.5));
  const gy = Math.min(paper.height - 1, Math.max(0, (y + 0.5) / paper.cell - 0.5));
  const x0 = Math.floor(gx);
  const y0 = Math.floor(gy);
  const x1 = Math.min(paper.width - 1, x0 + 1);
  const y1 = Math.min(paper.height - 1, y0 + 1);
  const fx = gx - x0;
  const fy = gy - y0;
  const at = (cx: number, cy: number) => paper.data[cy * paper.width + cx]!;
  const top = at(x0, y0) * (1 - fx) + at(x1, y0) * fx;
  const bottom = at(x0, y1) * (1 - fx) + at(x1, y1) * fx;
  return top * (1 - fy) + bottom * fy;
}

/** The picture with each pixel divided by the paper under it: white paper, dark ink. */
export function evenedOut(image: GreyImage, paper: PaperEstimate): GreyImage {
  const { data, width, height } = image;
  const out = new Uint8Array(data.length);
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      const index = y * width + x;
      const under = Math.max(DARKEST_PAPER, paperAt(paper, x, y));
      out[index] = Math.min(255, Math.round((data[index]! * 255) / under));
    }
  }
  return { data: out, width, height };
}

/**
 * The picture with its light evened out when a shadow or a lamp lights it unevenly; undefined
 * when it is lit evenly enough to be read as it is.
 */
export function evenedLighting(image: GreyImage): GreyImage | undefined {
  const paper = paperEstimate(image);
  return unevenlyLit(paper) ? evenedOut(image, paper) : undefined;
}
