// Evening out the light on a photo of a page: a shadow across half the page, a page on a table.
import { describe, expect, it } from "vitest";
import { tiltedLines } from "../testing/tiltedLines";
import type { GreyImage } from "./deskew";
import { evenedLighting, evenedOut, paperEstimate, unevenlyLit } from "./lighting";

const WIDTH = 900;
const HEIGHT = 600;
const PAPER = 235;
const INK = 30;

/** The level page of lines, its pixels from `left` on darkened to `share` of their light. */
function shaded(share: number, left = WIDTH / 2): GreyImage & { ink: Uint8Array } {
  const page = tiltedLines({ width: WIDTH, height: HEIGHT, degrees: 0, paper: PAPER, ink: INK });
  const data = Uint8Array.from(page, (value, index) =>
    index % WIDTH < left ? Math.round(value * share) : value,
  );
  return { data, width: WIDTH, height: HEIGHT, ink: page.map((value) => (value === INK ? 1 : 0)) };
}

/** The one threshold the engine would choose (Otsu's) and how many pixels it gets wrong. */
function misread(image: GreyImage, ink: Uint8Array): number {
  const histogram = new Array<number>(256).fill(0);
  for (const value of image.data) histogram[value]! += 1;
  const total = image.data.length;
  const sumAll = histogram.reduce((sum, count, value) => sum + count * value, 0);
  let best = { threshold: 0, between: -1 };
  let below = 0;
  let sumBelow = 0;
  for (let threshold = 0; threshold < 256; threshold += 1) {
    below += histogram[threshold]!;
    sumBelow += histogram[threshold]! * threshold;
    if (below === 0 || below === total) continue;
    const meanBelow = sumBelow / below;
    const meanAbove = (sumAll - sumBelow) / (total - below);
    const between = below * (total - below) * (meanBelow - meanAbove) ** 2;
    if (between > best.between) best = { threshold, between };
  }
  let wrong = 0;
  image.data.forEach((value, index) => {
    if ((value <= best.threshold ? 1 : 0) !== ink[index]) wrong += 1;
  });
  return wrong / total;
}

describe("evening out the light on a photo of a page", () => {
  it("turns a page half in shadow into one that a single threshold splits into ink and paper", () => {
    const photo = shaded(0.3);
    // As it is, one threshold cannot tell shaded paper from ink in the light.
    expect(misread(photo, photo.ink)).toBeGreaterThan(0.2);
    const evened = evenedLighting(photo);
    expect(evened).toBeDefined();
    expect(misread(evened!, photo.ink)).toBeLessThan(0.01);
    // Paper on both sides of the shadow's edge comes out alike, and ink stays dark on both.
    const at = (x: number, y: number) => evened!.data[y * WIDTH + x]!;
    const paperRow = HEIGHT - 5;
    expect(Math.abs(at(100, paperRow) - at(800, paperRow))).toBeLessThan(20);
    const inkAt = photo.ink.indexOf(1);
    expect(at(inkAt % WIDTH, Math.floor(inkAt / WIDTH))).toBeLessThan(100);
  });

  it.each([
    ["an evenly lit page", 1],
    ["a page in a light shadow", 0.8],
  ])("leaves %s as it is", (_, share) => {
    expect(evenedLighting(shaded(share))).toBeUndefined();
  });

  it("leaves a page on a grey table as it is: the table is no shadow", () => {
    const page = tiltedLines({ width: 600, height: 400, degrees: 0, paper: PAPER, ink: INK });
    const data = new Uint8Array(WIDTH * HEIGHT).fill(200);
    for (let y = 0; y < 400; y += 1)
      data.set(page.subarray(y * 600, (y + 1) * 600), (y + 100) * WIDTH + 150);
    expect(unevenlyLit(paperEstimate({ data, width: WIDTH, height: HEIGHT }))).toBe(false);
  });

  it("estimates the paper under a heading of thick strokes, not the heading's ink", () => {
    const photo = shaded(1);
    // A block of ink 24 pixels high across most of the page: a bold heading.
    for (let y = 40; y < 64; y += 1) photo.data.fill(INK, y * WIDTH + 100, y * WIDTH + 800);
    const paper = paperEstimate(photo);
    for (const value of paper.data) expect(value).toBeGreaterThan(PAPER - 15);
    expect(evenedOut(photo, paper).data[50 * WIDTH + 400]).toBeLessThan(60);
  });

  it("amplifies no black into grey: a picture all in darkness stays dark", () => {
    const dark = { data: new Uint8Array(200 * 100).fill(4), width: 200, height: 100 };
    const out = evenedOut(dark, paperEstimate(dark));
    expect(Math.max(...out.data)).toBeLessThan(60);
  });
});
