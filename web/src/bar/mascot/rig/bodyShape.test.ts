import { describe, expect, it, vi } from "vitest";
import { bodySurface, prepareBodySurface } from "./bodyShape";

describe("the body surface built in slices", () => {
  it.each([
    [150, 112],
    [48, 36],
    [7, 5],
  ])("%i × %i: the same surface as built in one piece, a row per slice", async (w, h) => {
    let pauses = 0;
    // A slice of no time at all: a pause after every row.
    const done = await prepareBodySurface(w, h, async () => (pauses++, true), 0);
    expect(done).toBe(true);
    expect(pauses).toBe(h + 1);
    const sliced = bodySurface(w, h);
    // Built again in one piece, by a fresh copy of the module with an empty cache.
    vi.resetModules();
    const fresh = await import("./bodyShape");
    const whole = fresh.bodySurface(w, h);
    expect(whole).not.toBe(sliced);
    expect(sliced).toEqual(whole);
  });

  it("stops when the work is no longer wanted, and leaves nothing half built", async () => {
    let pauses = 0;
    const done = await prepareBodySurface(20, 16, async () => ++pauses < 3, 0);
    expect(done).toBe(false);
    expect(pauses).toBe(3);
    // Asked again, it builds the whole surface.
    expect(await prepareBodySurface(20, 16, async () => true, 0)).toBe(true);
    expect(bodySurface(20, 16).positions.every(Number.isFinite)).toBe(true);
  });
});
