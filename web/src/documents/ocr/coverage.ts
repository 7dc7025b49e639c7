// How much of a picture's text was read. The engine's mean confidence covers only the words it
// kept: a receipt read without its prices, or a photo of a screen read in one corner, is read
// with confidence and still misses much. So the picture's inked places are marked on a coarse
// grid before it is read, and afterwards compared with where the engine read words.
import type { GreyImage } from "./deskew";
import { gridOf } from "./pageFinder";

/** Inked cells of a picture: 1 where a cell carries ink (text strokes), row by row. */
export interface InkGrid {
  cells: Uint8Array;
  width: number;
  height: number;
  /** Pixels a side per cell. */
  cell: number;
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

/** A cell whose pixels spread by this share of its brightness carries ink. */
const INKED_SPREAD = 0.15;
/** Below this spread (grey levels) a cell is even, whatever its brightness: sensor noise. */
const LEAST_SPREAD = 12;
/** Words read with less confidence than this are guesses, not text read. */
const LEAST_WORD_CONFIDENCE = 50;
/** Fewer inked cells than this give no measure: a picture with hardly any ink. */
const LEAST_INKED = 12;

export function inkGrid(image: GreyImage): InkGrid {
  const grid = gridOf(image);
  const cells = new Uint8Array(grid.data.length);
  for (let at = 0; at < cells.length; at += 1) {
    const mean = grid.data[at]!;
    const spread = grid.spread[at]!;
    cells[at] = spread >= LEAST_SPREAD && spread >= INKED_SPREAD * mean ? 1 : 0;
  }
  return { cells, width: grid.width, height: grid.height, cell: grid.cell };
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

/**
 * The share of the picture's inked cells that lie on words read surely (each word widened by
 * half its height, for the ascenders, descenders and spaces around it); undefined when the
 * picture carries too little ink to tell.
 */
export function readShare(ink: InkGrid, words: readonly WordBox[]): number | undefined {
  const covered = new Uint8Array(ink.cells.length);
  for (const word of words) {
    if (word.confidence < LEAST_WORD_CONFIDENCE || !/[\p{L}\p{N}]/u.test(word.text)) continue;
    const pad = word.height / 2;
    const x0 = Math.max(0, Math.floor((word.left - pad) / ink.cell));
    const y0 = Math.max(0, Math.floor((word.top - pad) / ink.cell));
    const x1 = Math.min(ink.width - 1, Math.floor((word.left + word.width + pad) / ink.cell));
    const y1 = Math.min(ink.height - 1, Math.floor((word.top + word.height + pad) / ink.cell));
    for (let y = y0; y <= y1; y += 1) covered.fill(1, y * ink.width + x0, y * ink.width + x1 + 1);
  }
  let inked = 0;
  let read = 0;
  for (let at = 0; at < ink.cells.length; at += 1) {
    if (ink.cells[at] === 0) continue;
    inked += 1;
    read += covered[at]!;
  }
  return inked < LEAST_INKED ? undefined : read / inked;
}
