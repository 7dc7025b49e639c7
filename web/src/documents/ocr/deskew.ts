// Straightening a photo of a page held askew. The engine finds no lines in text tilted by more
// than a few degrees, so the tilt is measured first and the picture turned back.
//
// The measure is a projection profile: the dark marks of a reduced copy are counted along lines
// of a candidate angle; at the text's own angle the counts gather in narrow peaks (the lines) and
// gaps (the spaces between them), and the sum of the squared counts is highest. The search runs
// over ±15° in coarse steps, then finely around the best one. Everything here is plain
// arithmetic on pixel values; drawing and turning the picture is the canvas code's part.

/** One byte of brightness per pixel, row by row. */
export interface GreyImage {
  data: Uint8Array;
  width: number;
  height: number;
}

/** The longer side of the copy the tilt is measured on. */
export const ANALYSIS_SIDE = 1_000;
/** The largest tilt searched for, in degrees either way. */
export const MAX_TILT = 15;
/** Tilts smaller than this are left to the engine, which reads them as they are. */
export const LEAST_TILT = 0.5;

const COARSE_STEP = 0.5;
const FINE_STEP = 0.05;
/** Dark marks counted at most; more are sampled evenly (the measure needs no more). */
const MOST_MARKS = 120_000;
/**
 * How much more peaked the profile at the found angle must be than unturned: below this, the
 * picture shows no lines to speak of (a landscape, a face, an empty page) and stays as it is.
 */
const LEAST_GAIN = 1.15;
/** Bradley's local threshold: darker than the surrounding mean by this fraction is a mark. */
const LOCAL_CONTRAST = 0.15;

/** The size of the reduced copy: never enlarged. */
export function analysisSize(width: number, height: number): { width: number; height: number } {
  const scale = Math.min(1, ANALYSIS_SIDE / Math.max(width, height));
  return {
    width: Math.max(1, Math.round(width * scale)),
    height: Math.max(1, Math.round(height * scale)),
  };
}

/** Brightness of RGBA pixels (as a canvas gives them), weighted as the eye sees. */
export function greyOfRgba(rgba: ArrayLike<number>, width: number, height: number): GreyImage {
  const data = new Uint8Array(width * height);
  for (let index = 0, offset = 0; index < data.length; index += 1, offset += 4) {
    data[index] = (rgba[offset]! * 77 + rgba[offset + 1]! * 150 + rgba[offset + 2]! * 29) >> 8;
  }
  return { data, width, height };
}

/**
 * The summed-area table of a picture: entry (x, y) of a (width + 1)-wide grid holds the sum of
 * every pixel above and left of it, so any box's sum takes four reads (`boxSum`).
 */
export function integralImage(image: GreyImage): Float64Array {
  const { data, width, height } = image;
  const stride = width + 1;
  const sums = new Float64Array(stride * (height + 1));
  for (let y = 0; y < height; y += 1) {
    let row = 0;
    for (let x = 0; x < width; x += 1) {
      row += data[y * width + x]!;
      sums[(y + 1) * stride + x + 1] = sums[y * stride + x + 1]! + row;
    }
  }
  return sums;
}

/** The sum of the pixels in [left, right) × [top, bottom) of a picture `width` wide. */
export function boxSum(
  sums: Float64Array,
  width: number,
  left: number,
  top: number,
  right: number,
  bottom: number,
): number {
  const stride = width + 1;
  return (
    sums[bottom * stride + right]! -
    sums[top * stride + right]! -
    sums[bottom * stride + left]! +
    sums[top * stride + left]!
  );
}

/**
 * The positions of the dark marks: pixels clearly darker than their neighbourhood. A local
 * threshold keeps strokes of text and leaves out shadows, dark table tops and even fills.
 */
export function darkMarks(image: GreyImage): { xs: Float32Array; ys: Float32Array } {
  const { data, width, height } = image;
  const sums = integralImage(image);
  const radius = Math.max(4, Math.round(Math.max(width, height) / 32));
  const xs: number[] = [];
  const ys: number[] = [];
  for (let y = 0; y < height; y += 1) {
    const top = Math.max(0, y - radius);
    const bottom = Math.min(height, y + radius + 1);
    for (let x = 0; x < width; x += 1) {
      const left = Math.max(0, x - radius);
      const right = Math.min(width, x + radius + 1);
      const area = (bottom - top) * (right - left);
      const sum = boxSum(sums, width, left, top, right, bottom);
      if (data[y * width + x]! * area < sum * (1 - LOCAL_CONTRAST)) {
        xs.push(x);
        ys.push(y);
      }
    }
  }
  const step = Math.max(1, xs.length / MOST_MARKS);
  const count = Math.floor(xs.length / step);
  const sampledX = new Float32Array(count);
  const sampledY = new Float32Array(count);
  for (let index = 0; index < count; index += 1) {
    const from = Math.floor(index * step);
    sampledX[index] = xs[from]! - width / 2;
    sampledY[index] = ys[from]! - height / 2;
  }
  return { xs: sampledX, ys: sampledY };
}

/** How sharply the marks gather on lines of the given angle: the sum of squared line counts. */
function profileScore(xs: Float32Array, ys: Float32Array, degrees: number, span: number): number {
  const radians = (degrees * Math.PI) / 180;
  const sin = Math.sin(radians);
  const cos = Math.cos(radians);
  const counts = new Uint32Array(span * 2 + 1);
  for (let index = 0; index < xs.length; index += 1) {
    const across = Math.round(ys[index]! * cos - xs[index]! * sin) + span;
    counts[across] = counts[across]! + 1;
  }
  let score = 0;
  for (const count of counts) score += count * count;
  return score;
}

function bestAngle(
  xs: Float32Array,
  ys: Float32Array,
  span: number,
  from: number,
  to: number,
  step: number,
): { angle: number; score: number } {
  let best = { angle: 0, score: -1 };
  const steps = Math.round((to - from) / step);
  for (let index = 0; index <= steps; index += 1) {
    const angle = from + index * step;
    const score = profileScore(xs, ys, angle, span);
    // Equal scores keep the angle nearer to level.
    if (score > best.score || (score === best.score && Math.abs(angle) < Math.abs(best.angle))) {
      best = { angle, score };
    }
  }
  return best;
}

/**
 * The angle, in degrees, by which the lines of the picture fall to the right (clockwise on the
 * screen); 0 when the picture shows no lines clearly enough to tell.
 */
export function skewAngle(image: GreyImage): number {
  const { xs, ys } = darkMarks(image);
  if (xs.length < 64) return 0;
  const span = Math.ceil(Math.hypot(image.width, image.height) / 2) + 1;
  const coarse = bestAngle(xs, ys, span, -MAX_TILT, MAX_TILT, COARSE_STEP);
  const fine = bestAngle(
    xs,
    ys,
    span,
    Math.max(-MAX_TILT, coarse.angle - COARSE_STEP),
    Math.min(MAX_TILT, coarse.angle + COARSE_STEP),
    FINE_STEP,
  );
  const level = profileScore(xs, ys, 0, span);
  if (fine.score < level * LEAST_GAIN) return 0;
  return Math.round(fine.angle * 100) / 100;
}

/** Whether a picture with lines at this angle is worth turning. */
export function worthStraightening(degrees: number): boolean {
  return Math.abs(degrees) >= LEAST_TILT;
}

/** The size of the picture turned by the angle, with nothing cut off. */
export function turnedFrame(
  width: number,
  height: number,
  degrees: number,
): { width: number; height: number } {
  const radians = (Math.abs(degrees) * Math.PI) / 180;
  const cos = Math.cos(radians);
  const sin = Math.sin(radians);
  return {
    width: Math.max(1, Math.ceil(width * cos + height * sin)),
    height: Math.max(1, Math.ceil(width * sin + height * cos)),
  };
}
