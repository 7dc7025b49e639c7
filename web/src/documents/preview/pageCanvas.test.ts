import { describe, expect, it } from "vitest";
import { pageCanvasSize } from "./pageCanvas";

describe("pageCanvasSize", () => {
  it.each([
    // width, height, device ratio → canvas pixels, shown CSS size
    [744.1, 1052.6, 1, [744, 1053], [744, 1053]],
    [744.9, 1052.6, 1.5, [1117, 1579], [1117 / 1.5, 1579 / 1.5]],
    [1488.2, 2105.2, 2, [2976, 4210], [1488, 2105]],
    // Screens finer than twice are drawn at twice; a missing or broken ratio counts as one.
    [744.1, 1052.6, 3, [1488, 2105], [744, 1052.5]],
    [744.1, 1052.6, 0, [744, 1053], [744, 1053]],
    [744.1, 1052.6, Number.NaN, [744, 1053], [744, 1053]],
  ])("%s × %s at ratio %s", (width, height, ratio, pixels, shown) => {
    const size = pageCanvasSize(width, height, ratio);
    expect([size.pixelWidth, size.pixelHeight]).toEqual(pixels);
    expect(size.cssWidth).toBeCloseTo(shown[0]!, 9);
    expect(size.cssHeight).toBeCloseTo(shown[1]!, 9);
    // The drawing covers the canvas to its last pixel.
    expect(width * size.transform[0]).toBeCloseTo(size.pixelWidth, 9);
    expect(height * size.transform[3]).toBeCloseTo(size.pixelHeight, 9);
  });
});
