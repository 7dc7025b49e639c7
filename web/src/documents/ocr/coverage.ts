// How much of a picture's text was read. The engine's mean confidence covers only the words it
// kept: a receipt read without its prices, or a photo of two pages read on one, is read with
// confidence and still misses much. So the picture's text-like marks are found before it is
// read (small dark shapes standing in rows, as letters and words do), and afterwards compared
// with where the engine read words. A hand, a figure, a photo or a window's frame is no such
// row of marks, and is not counted as text left unread.
import { boxSum, integralImage, type GreyImage } from "./deskew";

/**
 * The text-like marks of a picture: boxes in the picture's pixels, five numbers each (left,
 * top, right, bottom, weight = the pixels of the mark).
 */
export interface TextMarks {
  boxes: number[];
}

/** A word the engine read, in the picture's pixels, with its confidence (0..100). */
export interface WordBox {
  left: number;
  top: number;
  width: number;
  height: number;
  confidence: number;
  text: string;
}

/** The longer side of the copy the marks are found on. */
const MARK_SIDE = 1_200;
/** Bradley's local threshold: darker than the surrounding mean by this fraction is a mark... */
const LOCAL_CONTRAST = 0.12;
/** ...and by at least this many grey levels (sensor noise on a dark desk is no mark). */
const LEAST_DARKER = 16;
/**
 * A mark's pixels fill its box at least and at most this well: a letter, a word run together, or
 * a line blurred into a band; not a solid block.
 */
const FILL = { least: 0.08, most: 0.97 } as const;
/** Words read with less confidence than this are guesses, not text read. */
const LEAST_WORD_CONFIDENCE = 50;
/** Fewer mark pixels than this (on the copy) give no measure: hardly any text to speak of. */
const LEAST_WEIGHT = 150;

/** The picture reduced by a whole factor (box mean), so that marks are found quickly. */
function reduced(image: GreyImage): { image: GreyImage; factor: number } {
  const factor = Math.max(1, Math.ceil(Math.max(image.width, image.height) / MARK_SIDE));
  if (factor === 1) return { image, factor };
  const width = Math.floor(image.width / factor);
  const height = Math.floor(image.height / factor);
  const data = new Uint8Array(width * height);
  const area = factor * factor;
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      let sum = 0;
      for (let dy = 0; dy < factor; dy += 1) {
        const row = (y * factor + dy) * image.width + x * factor;
        for (let dx = 0; dx < factor; dx += 1) sum += image.data[row + dx]!;
      }
      data[y * width + x] = sum / area;
    }
  }
  return { image: { data, width, height }, factor };
}

/** Pixels clearly darker than their neighbourhood: 1, else 0. */
function markMask(image: GreyImage): Uint8Array {
  const { data, width, height } = image;
  const sums = integralImage(image);
  const radius = Math.max(6, Math.round(Math.max(width, height) / 40));
  const mask = new Uint8Array(width * height);
  for (let y = 0; y < height; y += 1) {
    const top = Math.max(0, y - radius);
    const bottom = Math.min(height, y + radius + 1);
    for (let x = 0; x < width; x += 1) {
      const left = Math.max(0, x - radius);
      const right = Math.min(width, x + radius + 1);
      const area = (bottom - top) * (right - left);
      const mean = boxSum(sums, width, left, top, right, bottom) / area;
      const value = data[y * width + x]!;
      if (value < mean * (1 - LOCAL_CONTRAST) && value < mean - LEAST_DARKER) {
        mask[y * width + x] = 1;
      }
    }
  }
  return mask;
}

interface Shape {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
  count: number;
}

/** The 8-connected shapes of the mask with their boxes (right and bottom exclusive). */
function shapesOf(mask: Uint8Array, width: number, height: number): Shape[] {
  const seen = new Uint8Array(mask.length);
  const shapes: Shape[] = [];
  const stack: number[] = [];
  for (let start = 0; start < mask.length; start += 1) {
    if (mask[start] === 0 || seen[start] === 1) continue;
    const shape = { x0: width, y0: height, x1: 0, y1: 0, count: 0 };
    seen[start] = 1;
    stack.push(start);
    while (stack.length > 0) {
      const at = stack.pop()!;
      const x = at % width;
      const y = (at - x) / width;
      shape.count += 1;
      if (x < shape.x0) shape.x0 = x;
      if (y < shape.y0) shape.y0 = y;
      if (x + 1 > shape.x1) shape.x1 = x + 1;
      if (y + 1 > shape.y1) shape.y1 = y + 1;
      for (let dy = -1; dy <= 1; dy += 1) {
        const ny = y + dy;
        if (ny < 0 || ny >= height) continue;
        for (let dx = -1; dx <= 1; dx += 1) {
          const nx = x + dx;
          if (nx < 0 || nx >= width) continue;
          const next = ny * width + nx;
          if (mask[next] === 1 && seen[next] === 0) {
            seen[next] = 1;
            stack.push(next);
          }
        }
      }
    }
    shapes.push(shape);
  }
  return shapes;
}

/** Whether a shape could be a letter, or letters run together into a word or a line. */
function letterLike(shape: Shape, largest: number): boolean {
  const width = shape.x1 - shape.x0;
  const height = shape.y1 - shape.y0;
  if (height < 3 || height > largest || shape.count < 4) return false;
  if (width > 80 * height) return false;
  const fill = shape.count / (width * height);
  return fill >= FILL.least && fill <= FILL.most;
}

/** Shapes standing in a row with at least two others of a like height: letters and words. */
function inRows(shapes: readonly Shape[], largest: number): Shape[] {
  const byCentre = [...shapes].sort((a, b) => a.y0 + a.y1 - (b.y0 + b.y1));
  const neighbours = new Uint16Array(byCentre.length);
  for (let i = 0; i < byCentre.length; i += 1) {
    const a = byCentre[i]!;
    const ha = a.y1 - a.y0;
    const ca = (a.y0 + a.y1) / 2;
    for (let j = i + 1; j < byCentre.length; j += 1) {
      const b = byCentre[j]!;
      const hb = b.y1 - b.y0;
      const cb = (b.y0 + b.y1) / 2;
      const tall = Math.max(ha, hb);
      // Sorted by their middles: nothing further down can share the row.
      if (cb - ca > largest) break;
      if (cb - ca > 0.5 * tall || Math.max(ha, hb) > 2.5 * Math.min(ha, hb)) continue;
      const gap = Math.max(a.x0, b.x0) - Math.min(a.x1, b.x1);
      if (gap > 2.5 * tall) continue;
      neighbours[i] = neighbours[i]! + 1;
      neighbours[j] = neighbours[j]! + 1;
    }
  }
  return byCentre.filter((shape, at) => {
    const width = shape.x1 - shape.x0;
    const height = shape.y1 - shape.y0;
    // A word or a line whose letters ran together stands for itself.
    return neighbours[at]! >= 2 || (neighbours[at]! >= 1 && width >= 3 * height);
  });
}

/** The text-like marks of the picture the engine reads (dark on light). */
export function textMarks(image: GreyImage): TextMarks {
  const { image: small, factor } = reduced(image);
  const mask = markMask(small);
  const largest = Math.max(8, Math.round(Math.max(small.width, small.height) / 10));
  const shapes = shapesOf(mask, small.width, small.height).filter((shape) =>
    letterLike(shape, largest),
  );
  const boxes: number[] = [];
  for (const shape of inRows(shapes, largest)) {
    boxes.push(
      shape.x0 * factor,
      shape.y0 * factor,
      shape.x1 * factor,
      shape.y1 * factor,
      shape.count,
    );
  }
  return { boxes };
}

/** The words of the engine's TSV output (level 5 rows); malformed rows are skipped. */
export function wordBoxesOfTsv(tsv: string): WordBox[] {
  const words: WordBox[] = [];
  for (const line of tsv.split("\n")) {
    const fields = line.split("\t");
    if (fields.length < 12 || fields[0] !== "5") continue;
    const [left, top, width, height, confidence] = fields.slice(6, 11).map(Number);
    if (![left, top, width, height, confidence].every((value) => Number.isFinite(value))) continue;
    words.push({
      left: left!,
      top: top!,
      width: width!,
      height: height!,
      confidence: confidence!,
      text: fields.slice(11).join("\t"),
    });
  }
  return words;
}

/** A word read, not guessed: sure enough, and with a letter or digit in it. */
export function wordRead(word: WordBox): boolean {
  return word.confidence >= LEAST_WORD_CONFIDENCE && /[\p{L}\p{N}]/u.test(word.text);
}

/** How much of a picture's text was read. */
export interface ReadMeasure {
  /** The share of the text-like marks that lie on words read (0..1). */
  share: number;
  /** Lines read whose row holds marks beside the words read (a receipt without its prices). */
  linesReadInPart: number;
  /** Lines read in all. */
  lines: number;
}

/**
 * How much of the picture's text-like marks lie on words read surely (each word widened by half
 * its height, for the marks and spaces around it), and on how many lines marks were left beside
 * the words read; undefined when the picture carries too few marks to tell.
 */
export function readMeasure(marks: TextMarks, words: readonly WordBox[]): ReadMeasure | undefined {
  const read = words.filter(wordRead);
  // The lines read: words whose middles lie within half a word's height of each other.
  const lineOf = new Map<WordBox, number>();
  const lineMiddles: { middle: number; height: number }[] = [];
  for (const word of [...read].sort((a, b) => a.top + a.height / 2 - (b.top + b.height / 2))) {
    const middle = word.top + word.height / 2;
    const last = lineMiddles.at(-1);
    if (last !== undefined && Math.abs(middle - last.middle) <= last.height / 2) {
      lineOf.set(word, lineMiddles.length - 1);
    } else {
      lineMiddles.push({ middle, height: word.height });
      lineOf.set(word, lineMiddles.length - 1);
    }
  }
  let total = 0;
  let covered = 0;
  const partLines = new Set<number>();
  const boxes = marks.boxes;
  for (let at = 0; at + 4 < boxes.length; at += 5) {
    const [x0, y0, x1, y1, weight] = [
      boxes[at]!,
      boxes[at + 1]!,
      boxes[at + 2]!,
      boxes[at + 3]!,
      boxes[at + 4]!,
    ];
    const cx = (x0 + x1) / 2;
    const cy = (y0 + y1) / 2;
    total += weight;
    const on = read.some((word) => {
      const pad = word.height / 2;
      return (
        cx >= word.left - pad &&
        cx <= word.left + word.width + pad &&
        cy >= word.top - pad &&
        cy <= word.top + word.height + pad
      );
    });
    if (on) {
      covered += weight;
      continue;
    }
    // A mark left unread in the row of a word read, of about its letters' height.
    const beside = read.find(
      (word) =>
        cy >= word.top &&
        cy <= word.top + word.height &&
        y1 - y0 <= 1.5 * word.height &&
        y1 - y0 >= 0.3 * word.height,
    );
    if (beside !== undefined) partLines.add(lineOf.get(beside)!);
  }
  if (total < LEAST_WEIGHT) return undefined;
  return { share: covered / total, linesReadInPart: partLines.size, lines: lineMiddles.length };
}

/** Below this share of the text-like marks read, a reading missed text: unsure. */
export const LEAST_READ_SHARE = 0.8;

/**
 * Whether a reading left text unread: much of the picture's text-like marks, or marks beside
 * the words on several of the lines read (a receipt read without its prices).
 */
export function textMissed(measure: ReadMeasure | undefined): boolean {
  if (measure === undefined) return false;
  if (measure.share < LEAST_READ_SHARE) return true;
  return measure.linesReadInPart >= Math.max(3, 0.25 * measure.lines);
}
