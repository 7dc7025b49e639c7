// How much of a picture's text the engine read as words: the measure behind calling a reading
// unsure when it missed text, however confident it was of what it kept. Only marks standing in
// rows like letters count as text: a hand, a figure or a window's frame is none.
import { describe, expect, it } from "vitest";
import { setLanguage } from "../../i18n/language";
import { readMeasure, textMarks, textMissed, wordBoxesOfTsv, type WordBox } from "./coverage";
import type { GreyImage } from "./deskew";
import { buildOcrPageResult, isUnsureWarning } from "./result";

const WIDTH = 1000;
const HEIGHT = 800;
const LINE_TOPS = [100, 160, 220, 280, 340, 400];

/** A white picture with six lines of dark "letters", each line two columns of 300 pixels. */
function page(extra?: (data: Uint8Array) => void): GreyImage {
  const data = new Uint8Array(WIDTH * HEIGHT).fill(245);
  for (const top of LINE_TOPS) {
    for (let y = top; y < top + 24; y += 1) {
      for (let x = 100; x < 900; x += 1) {
        // Letters 10 pixels wide with 6 between them, words of five letters.
        const inLetter = (x - 100) % 16 < 10 && (x - 100) % 96 < 80 && (x < 420 || x >= 580);
        if (inLetter && (x + y) % 3 !== 0) data[y * WIDTH + x] = 20;
      }
    }
  }
  extra?.(data);
  return { data, width: WIDTH, height: HEIGHT };
}

/** A dark filled shape: a hand's edge, a figure, a window's frame. */
function filled(data: Uint8Array, x0: number, y0: number, x1: number, y1: number, value = 120) {
  for (let y = y0; y < y1; y += 1) data.fill(value, y * WIDTH + x0, y * WIDTH + x1);
}

const word = (left: number, top: number, confidence = 92): WordBox => ({
  left,
  top,
  width: 320,
  height: 24,
  confidence,
  text: "Wort",
});
const leftColumn = LINE_TOPS.map((top) => word(100, top));
const rightColumn = LINE_TOPS.map((top) => word(580, top));

describe("the share of a picture's text read as words", () => {
  it.each<[string, WordBox[], boolean]>([
    ["every word read", [...leftColumn, ...rightColumn], false],
    // A receipt read without its column of prices: marks beside the words on every line.
    ["one column of two read", leftColumn, true],
    ["the first line only", [leftColumn[0]!, rightColumn[0]!], true],
    ["nothing read", [], true],
    // Guesses and marks without a letter are no text read.
    [
      "only guesses and punctuation",
      [
        ...leftColumn.map((box) => ({ ...box, confidence: 20 })),
        ...rightColumn.map((box) => ({ ...box, text: "—" })),
      ],
      true,
    ],
  ])("%s", (_, words, missed) => {
    const measure = readMeasure(textMarks(page()), words);
    expect(measure).toBeDefined();
    expect(textMissed(measure)).toBe(missed);
  });

  it("counts a hand, a figure and a frame around the text as no text left unread", () => {
    const busy = page((data) => {
      filled(data, 0, 0, WIDTH, 40, 60); // a window's title bar
      filled(data, 0, 40, 60, HEIGHT, 70); // its side panel
      filled(data, 150, 480, 450, 760, 90); // a figure
      filled(data, 600, 520, 980, 800, 170); // a hand over the edge
    });
    const measure = readMeasure(textMarks(busy), [...leftColumn, ...rightColumn]);
    expect(measure?.share).toBeGreaterThan(0.95);
    expect(textMissed(measure)).toBe(false);
  });

  it("gives no measure for a picture without marks, nor for sensor noise on an even desk", () => {
    const plain = { data: new Uint8Array(WIDTH * HEIGHT).fill(200), width: WIDTH, height: HEIGHT };
    expect(readMeasure(textMarks(plain), [])).toBeUndefined();
    const noisy = Uint8Array.from(plain.data, (_, index) => 40 + ((index * 7919) % 9));
    expect(readMeasure(textMarks({ ...plain, data: noisy }), [])).toBeUndefined();
  });

  it("reads the engine's words from its TSV output, skipping other levels and bad rows", () => {
    const tsv = [
      "level\tpage_num\tblock_num\tpar_num\tline_num\tword_num\tleft\ttop\twidth\theight\tconf\ttext",
      "4\t1\t1\t1\t1\t0\t100\t100\t800\t24\t-1\t",
      "5\t1\t1\t1\t1\t1\t100\t100\t120\t24\t91.5\tPhotosynthese",
      "5\t1\t1\t1\t1\t2\tx\t100\t120\t24\t90\tkaputt",
      "5\t1\t1\t1\t1\t3\t240\t100\t60\t24\t88\t",
    ].join("\n");
    expect(wordBoxesOfTsv(tsv)).toEqual([
      { left: 100, top: 100, width: 120, height: 24, confidence: 91.5, text: "Photosynthese" },
      { left: 240, top: 100, width: 60, height: 24, confidence: 88, text: "" },
    ]);
  });
});

describe("a reading called unsure", () => {
  it.each<[string, number, boolean, boolean]>([
    ["read surely and in full", 93, false, false],
    ["read surely but missing text on the picture", 93, true, true],
    ["read with low confidence", 60, false, true],
  ])("%s", (_, confidence, missed, unsure) => {
    setLanguage("en");
    const result = buildOcrPageResult("s", 1, "Some text", confidence, missed);
    expect(result.warnings.some(isUnsureWarning)).toBe(unsure);
    // One lead warning at most, before the standing ones.
    expect(result.warnings.filter(isUnsureWarning).length).toBeLessThanOrEqual(1);
  });

  it("says so in the missing-part warning, first, in the interface language", () => {
    setLanguage("de");
    expect(buildOcrPageResult("s", 1, "Kassenbon", 94, true).warnings[0]).toBe(
      "Nur ein Teil des Bildes ergab Text; wahrscheinlich fehlt etwas. Vergleiche den Text mit dem Bild.",
    );
  });
});
