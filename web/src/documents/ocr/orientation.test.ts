// Which way up a photo is read: a poor first reading is tried upside down, the better is kept.
import { beforeEach, describe, expect, it, vi } from "vitest";
import { betterReading, worthReadingTurned } from "./orientation";

const engine = vi.hoisted(() => ({ readings: [] as { text: string; confidence: number }[] }));
const prepared = vi.hoisted(() => ({ upsideDown: [] as boolean[] }));

vi.mock("./engine", () => ({
  runEngine: () => Promise.resolve(engine.readings.shift()),
}));
vi.mock("./picture", () => ({
  prepareForRecognition: (_bytes: Uint8Array, _signal: AbortSignal, upsideDown: boolean) => {
    prepared.upsideDown.push(upsideDown);
    return Promise.resolve({ image: new Uint8Array(8), width: 100, height: 80 });
  },
}));

const { recognizeImage } = await import("./recognize");

const PAGE = "Photosynthesis turns light into chemical energy inside the green leaves of plants.";
const MIRRORED = "apısur A319U9 [ROTUIDYO our YSIT sum sısəyuÁsoioyd";

describe("the way up a photo is read", () => {
  it.each([
    [{ text: MIRRORED, confidence: 30 }, true],
    [{ text: PAGE, confidence: 79.9 }, true],
    [{ text: PAGE, confidence: 80 }, false],
    [{ text: PAGE, confidence: 96 }, false],
    // No text at all: a picture without writing, which turned over shows none either.
    [{ text: "", confidence: 0 }, false],
  ])("tries %j the other way up: %s", (reading, expected) => {
    expect(worthReadingTurned(reading)).toBe(expected);
  });

  it.each([
    [
      "the turned page over mirrored nonsense",
      { text: MIRRORED, confidence: 30 },
      { text: PAGE, confidence: 93 },
      "turned",
    ],
    [
      "a whole page read unsurely over a surely read fragment",
      { text: PAGE, confidence: 62 },
      { text: "Seite 4", confidence: 91 },
      "first",
    ],
    [
      "the first of two equal readings",
      { text: PAGE, confidence: 60 },
      { text: PAGE, confidence: 60 },
      "first",
    ],
  ])("keeps %s", (_, first, turned, kept) => {
    expect(betterReading(first, turned)).toBe(kept === "first" ? first : turned);
  });
});

describe("recognising a photo", () => {
  beforeEach(() => {
    engine.readings = [];
    prepared.upsideDown = [];
  });

  it("reads a photo taken upside down the right way up", async () => {
    engine.readings = [
      { text: MIRRORED, confidence: 31 },
      { text: PAGE, confidence: 92 },
    ];
    const result = await recognizeImage(new Uint8Array(8), "photo");
    expect(prepared.upsideDown).toEqual([false, true]);
    expect(result.text).toBe(PAGE);
    expect(result.confidence).toBe(92);
    // The kept reading's own warnings: no low-confidence warning from the mirrored one.
    expect(result.warnings).toHaveLength(2);
  });

  it("reads a straight photo once", async () => {
    engine.readings = [{ text: PAGE, confidence: 95 }];
    expect((await recognizeImage(new Uint8Array(8), "photo")).text).toBe(PAGE);
    expect(prepared.upsideDown).toEqual([false]);
  });

  it("keeps a poor first reading when the turned picture reads worse", async () => {
    engine.readings = [
      { text: PAGE, confidence: 55 },
      { text: "~ ,", confidence: 20 },
    ];
    const result = await recognizeImage(new Uint8Array(8), "photo");
    expect(prepared.upsideDown).toEqual([false, true]);
    expect(result).toMatchObject({ text: PAGE, confidence: 55 });
  });
});
