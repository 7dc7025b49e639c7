// How much of a picture's ink the engine read as words: the measure behind calling a reading
// unsure when it missed much of the picture, however confident it was of what it kept.
import { describe, expect, it } from "vitest";
import { setLanguage } from "../../i18n/language";
import { inkGrid, readShare, wordBoxesOfTsv, type WordBox } from "./coverage";
import { buildOcrPageResult, isUnsureWarning } from "./result";

const WIDTH = 1000;
const HEIGHT = 800;
const LINE_TOPS = [100, 200, 300, 400, 500, 600];

/** A white picture with six lines of dark "words", each line two columns of 300 pixels. */
function page(): { data: Uint8Array; width: number; height: number } {
  const data = new Uint8Array(WIDTH * HEIGHT).fill(245);
  for (const top of LINE_TOPS) {
    for (let y = top; y < top + 24; y += 1) {
      for (let x = 100; x < 900; x += 1) {
        const inWord = (x - 100) % 40 < 30 && (x < 420 || x >= 580);
        if (inWord && (x + y) % 3 !== 0) data[y * WIDTH + x] = 20;
      }
    }
  }
  return { data, width: WIDTH, height: HEIGHT };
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

describe("the share of a picture's ink read as words", () => {
  it.each<[string, WordBox[], number, number]>([
    ["every word read", [...leftColumn, ...rightColumn], 0.97, 1],
    // A receipt read without its column of prices.
    ["one column of two read", leftColumn, 0.4, 0.6],
    ["the first line only", [leftColumn[0]!, rightColumn[0]!], 0.1, 0.25],
    ["nothing read", [], 0, 0],
    // Guesses and marks without a letter are no text read.
    [
      "only guesses and punctuation",
      [
        ...leftColumn.map((box) => ({ ...box, confidence: 20 })),
        ...rightColumn.map((box) => ({ ...box, text: "—" })),
      ],
      0,
      0,
    ],
  ])("%s", (_, words, least, most) => {
    const share = readShare(inkGrid(page()), words);
    expect(share).toBeGreaterThanOrEqual(least);
    expect(share).toBeLessThanOrEqual(most);
  });

  it("gives no measure for a picture without ink, nor for sensor noise on an even desk", () => {
    const plain = { data: new Uint8Array(WIDTH * HEIGHT).fill(200), width: WIDTH, height: HEIGHT };
    expect(readShare(inkGrid(plain), [])).toBeUndefined();
    const noisy = Uint8Array.from(plain.data, (_, index) => 40 + ((index * 7919) % 9));
    expect(readShare(inkGrid({ ...plain, data: noisy }), [])).toBeUndefined();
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
  it.each<[string, number, number | undefined, boolean]>([
    ["read surely and in full", 93, 0.96, false],
    ["read surely, where no share was measured (a PDF page)", 93, undefined, false],
    ["read surely but missing much of the picture", 93, 0.3, true],
    ["read with low confidence", 60, 0.96, true],
  ])("%s", (_, confidence, share, unsure) => {
    setLanguage("en");
    const result = buildOcrPageResult("s", 1, "Some text", confidence, share);
    expect(result.warnings.some(isUnsureWarning)).toBe(unsure);
    // One lead warning at most, before the standing ones.
    expect(result.warnings.filter(isUnsureWarning).length).toBeLessThanOrEqual(1);
  });

  it("says so in the missing-part warning, first, in the interface language", () => {
    setLanguage("de");
    expect(buildOcrPageResult("s", 1, "Kassenbon", 94, 0.6).warnings[0]).toBe(
      "Nur ein Teil des Bildes ergab Text; wahrscheinlich fehlt etwas. Vergleiche den Text mit dem Bild.",
    );
  });
});
