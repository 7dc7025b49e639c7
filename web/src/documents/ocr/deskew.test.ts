// Measuring how far a photo of a page is tilted, and the frame it is turned into.
import { describe, expect, it } from "vitest";
import { tiltedLines } from "../testing/tiltedLines";
import {
  analysisSize,
  darkMarks,
  greyOfRgba,
  skewAngle,
  turnedFrame,
  worthStraightening,
} from "./deskew";

const page = (degrees: number, extra: { lines?: number; paper?: number } = {}) => {
  const width = 800;
  const height = 600;
  return { data: tiltedLines({ width, height, degrees, ...extra }), width, height };
};

describe("the tilt of a page's lines", () => {
  it.each([0, -2, 5, -8, 12, -12, 14.5])(
    "is found within 0.15° for lines turned by %s°",
    (degrees) => {
      expect(Math.abs(skewAngle(page(degrees)) - degrees)).toBeLessThanOrEqual(0.15);
    },
  );

  it("is not worth turning for lines nearly level, which the engine reads as they are", () => {
    expect(worthStraightening(skewAngle(page(0.3)))).toBe(false);
  });

  it("finds the lines' angle on a page with only two lines", () => {
    expect(skewAngle(page(8, { lines: 2 }))).toBeCloseTo(8, 0);
  });

  it("leaves pictures without lines level", () => {
    const empty = page(0, { lines: 0 });
    expect(skewAngle(empty)).toBe(0);
    // A dark table top alone, and noise without any structure, show no lines either.
    const dark = { ...empty, data: new Uint8Array(empty.data.length).fill(40) };
    expect(skewAngle(dark)).toBe(0);
    let seed = 7;
    const noise = empty.data.map(() => {
      seed = (seed * 1_103_515_245 + 12_345) % 2_147_483_648;
      return seed % 256;
    });
    expect(worthStraightening(skewAngle({ ...empty, data: noise }))).toBe(false);
  });

  it("is not looked for beyond 15°", () => {
    // Lines at 30° are no page held askew: whatever is found stays within the search.
    expect(Math.abs(skewAngle(page(30)))).toBeLessThanOrEqual(15);
  });

  it("counts strokes, not a shadow or a dark background", () => {
    const { data, width, height } = page(5);
    // The left third lies in shadow: darker, but not marked where there is no ink.
    for (let y = 0; y < height; y += 1) {
      for (let x = 0; x < width / 3; x += 1) data[y * width + x] = data[y * width + x]! >> 1;
    }
    expect(skewAngle({ data, width, height })).toBeCloseTo(5, 1);
    const marks = darkMarks({ data: new Uint8Array(width * height).fill(90), width, height });
    expect(marks.xs.length).toBe(0);
  });
});

describe("pictures around the measure", () => {
  it("measures on a copy of at most 1,000 pixels a side, never enlarged", () => {
    expect(analysisSize(4000, 3000)).toEqual({ width: 1000, height: 750 });
    expect(analysisSize(3000, 4000)).toEqual({ width: 750, height: 1000 });
    expect(analysisSize(640, 480)).toEqual({ width: 640, height: 480 });
    expect(analysisSize(20_000, 1)).toEqual({ width: 1000, height: 1 });
  });

  it("reads brightness from RGBA pixels", () => {
    const rgba = [255, 255, 255, 255, 0, 0, 0, 255, 255, 0, 0, 255, 0, 255, 0, 255];
    expect([...greyOfRgba(rgba, 4, 1).data]).toEqual([255, 0, 76, 149]);
  });

  it.each([
    [0, false],
    [0.49, false],
    [-0.5, true],
    [2, true],
    [-12, true],
  ])("a tilt of %s° is worth turning: %s", (degrees, worth) => {
    expect(worthStraightening(degrees)).toBe(worth);
  });

  it.each([
    [0, 1000, 800],
    [5, 1066, 885],
    [12, 1145, 991],
    [-12, 1145, 991],
  ])("turned by %s°, 1000 × 800 pixels take a frame of %i × %i", (degrees, width, height) => {
    expect(turnedFrame(1000, 800, degrees)).toEqual({ width, height });
  });
});
