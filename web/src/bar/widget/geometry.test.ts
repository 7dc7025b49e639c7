import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { acceptNotch, clipHitRegions, compactShape, islandRegion, type Region } from "./geometry";

// The native side's default regions are tested against the same table.
const table = JSON.parse(
  readFileSync(
    resolve(__dirname, "../../../../tests/windows/fixtures/widget_regions.json"),
    "utf8",
  ),
) as { cases: { notch: unknown; expanded: boolean; region: Region }[] };

describe("island geometry", () => {
  it.each(table.cases)("matches the native default region %#", ({ notch, expanded, region }) => {
    const accepted = acceptNotch(notch);
    expect(notch === null || accepted !== undefined).toBe(true);
    expect(islandRegion(expanded, accepted)).toEqual(region);
  });

  it.each([
    [{ width: 30, height: 20 }, false],
    [{ width: 200, height: 45 }, false],
    [{ width: 233, height: 30 }, false],
    [{ width: "200", height: 32 }, false],
    [{ width: Number.NaN, height: 32 }, false],
    [null, false],
    [{ width: 40, height: 16 }, true],
    [{ width: 232, height: 44 }, true],
  ])("acceptNotch(%j) accepts: %s", (value, accepted) => {
    expect(acceptNotch(value) !== undefined).toBe(accepted);
  });

  it("keeps the no-notch shapes for a refused notch", () => {
    expect(compactShape(acceptNotch({ width: 30, height: 20 }))).toEqual({
      width: 200,
      height: 28,
      radius: 14,
    });
    expect(compactShape({ width: 200, height: 32 })).toEqual({
      width: 272,
      height: 32,
      radius: 12,
    });
  });

  it("clips regions to the canvas and drops unusable ones", () => {
    expect(
      clipHitRegions([
        { x: -10, y: -5, width: 50, height: 20 },
        { x: 390, y: 250, width: 50, height: 50 },
        { x: 0, y: 0, width: 0, height: 10 },
        { x: 0, y: 0, width: Number.POSITIVE_INFINITY, height: 10 },
        { x: Number.NaN, y: 0, width: 10, height: 10 },
        { x: 410, y: 0, width: 10, height: 10 },
      ]),
    ).toEqual([
      { x: 0, y: 0, width: 40, height: 15 },
      { x: 390, y: 250, width: 10, height: 10 },
    ]);
  });
});
