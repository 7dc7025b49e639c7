// Finding a page lying on a desk, and drawing it straight: the desk, whatever its shade or
// light, is never taken for paper; a picture without a sheet standing out is left alone.
import { describe, expect, it } from "vitest";
import type { GreyImage } from "./deskew";
import { findPage, type PageCorners } from "./pageFinder";
import { straightPage } from "./pageWarp";

const WIDTH = 900;
const HEIGHT = 1100;
const PAPER = 240;
const INK = 30;

/** Ink at page coordinates (0..1 both ways): lines of "words" in the upper two thirds. */
function inkAt(u: number, v: number): boolean {
  if (u < 0.1 || u > 0.9 || v < 0.08 || v > 0.65) return false;
  const line = (v - 0.08) / 0.035;
  const word = (u - 0.1) / 0.08;
  return line - Math.floor(line) < 0.35 && word - Math.floor(word) < 0.8;
}

/**
 * A photo: a page of `pageWidth` × `pageHeight` pixels turned by `degrees` about the picture's
 * centre, on a desk whose brightness `desk` gives per pixel.
 */
function photo(
  degrees: number,
  desk: (x: number, y: number) => number,
  options: {
    pageWidth?: number;
    pageHeight?: number;
    light?: (x: number, y: number) => number;
  } = {},
): { image: GreyImage; corners: PageCorners } {
  const pageWidth = options.pageWidth ?? 600;
  const pageHeight = options.pageHeight ?? 800;
  const radians = (degrees * Math.PI) / 180;
  const cos = Math.cos(radians);
  const sin = Math.sin(radians);
  const data = new Uint8Array(WIDTH * HEIGHT);
  for (let y = 0; y < HEIGHT; y += 1) {
    for (let x = 0; x < WIDTH; x += 1) {
      const dx = x + 0.5 - WIDTH / 2;
      const dy = y + 0.5 - HEIGHT / 2;
      // Back into the page's own frame.
      const px = dx * cos + dy * sin + pageWidth / 2;
      const py = -dx * sin + dy * cos + pageHeight / 2;
      const onPage = px >= 0 && px < pageWidth && py >= 0 && py < pageHeight;
      const value = onPage ? (inkAt(px / pageWidth, py / pageHeight) ? INK : PAPER) : desk(x, y);
      data[y * WIDTH + x] = Math.round(value * (options.light?.(x, y) ?? 1));
    }
  }
  const corner = (px: number, py: number) => {
    const dx = px - pageWidth / 2;
    const dy = py - pageHeight / 2;
    return { x: dx * cos - dy * sin + WIDTH / 2, y: dx * sin + dy * cos + HEIGHT / 2 };
  };
  const corners = [
    corner(0, 0),
    corner(pageWidth, 0),
    corner(pageWidth, pageHeight),
    corner(0, pageHeight),
  ] as unknown as PageCorners;
  return { image: { data, width: WIDTH, height: HEIGHT }, corners };
}

/** A fixed pseudo-random texture, so that every run draws the same desk. */
function noise(x: number, y: number): number {
  const s = Math.sin(x * 12.9898 + y * 78.233) * 43758.5453;
  return s - Math.floor(s);
}

const DESKS: [string, (x: number, y: number) => number][] = [
  ["a dark desk", (x, y) => 45 + 12 * noise(x, y)],
  ["a light grey table", (x, y) => 200 + 8 * noise(x, y)],
  ["a wooden desk with grain", (x, y) => 120 + 35 * Math.sin(x / 7 + Math.sin(y / 40) * 3)],
];

function largestMiss(found: PageCorners, truth: PageCorners): number {
  return Math.max(
    ...found.map((point, index) =>
      Math.hypot(point.x - truth[index]!.x, point.y - truth[index]!.y),
    ),
  );
}

describe("finding the page on a desk", () => {
  it.each(DESKS)("finds the corners of a page 3° askew on %s", (_, desk) => {
    const { image, corners } = photo(3, desk);
    const found = findPage(image);
    expect(found).toBeDefined();
    // Within two cells of the grid (a cell is 6 pixels here).
    expect(largestMiss(found!.corners, corners)).toBeLessThan(14);
  });

  it("finds a page under a lamp whose light falls off towards the corners", () => {
    const lamp = (x: number, y: number) =>
      1 - 0.6 * Math.min(1, Math.hypot(x - WIDTH / 2, y - HEIGHT / 2) / 700);
    const { image, corners } = photo(-4, () => 110, { light: lamp });
    const found = findPage(image);
    expect(found).toBeDefined();
    expect(largestMiss(found!.corners, corners)).toBeLessThan(20);
  });

  it.each<[string, GreyImage]>([
    [
      "an even grey picture",
      { data: new Uint8Array(WIDTH * HEIGHT).fill(128), width: WIDTH, height: HEIGHT },
    ],
    // A page filling the picture has no desk to cut away: it is read as it is.
    [
      "a page filling the picture",
      photo(0, () => PAPER, { pageWidth: WIDTH, pageHeight: HEIGHT }).image,
    ],
  ])("finds nothing in %s", (_, image) => {
    expect(findPage(image)).toBeUndefined();
  });

  it("does not cut away text that lies outside the bright part (a page half in shadow)", () => {
    const { image } = photo(0, () => 200, { light: (x) => (x < WIDTH / 2 ? 0.3 : 1) });
    expect(findPage(image)).toBeUndefined();
  });
});

describe("drawing the found page straight", () => {
  it("turns a page found askew on a dark desk level, without any of the desk", () => {
    const { image } = photo(3, DESKS[0]![1]);
    const found = findPage(image)!;
    const straight = straightPage(
      image,
      found.corners,
      { width: 600, height: 800 },
      { edge: found.edge },
    );
    const { data, width, height } = straight;
    // No desk left: the border is paper.
    const border = [...data.subarray(0, width), ...data.subarray((height - 1) * width)];
    expect(Math.min(...border)).toBeGreaterThan(200);
    // The lines are level: a row of the text area is either nearly free of ink or carries ink
    // across the width; only the rows at a line's top and bottom edge are a mix of both.
    const inkInRow = (y: number) => {
      let count = 0;
      for (let x = 0; x < width; x += 1) if (data[y * width + x]! < 128) count += 1;
      return count / width;
    };
    const rows = Array.from({ length: 60 }, (_, index) => inkInRow(50 + index));
    expect(Math.max(...rows)).toBeGreaterThan(0.5);
    // A line still 3° askew would mix ink and paper in nearly every row across the page.
    expect(rows.filter((share) => share > 0.05 && share < 0.3).length).toBeLessThanOrEqual(4);
  });

  it("draws the page upside down when asked", () => {
    const { image } = photo(0, DESKS[0]![1]);
    const found = findPage(image)!;
    const size = { width: 600, height: 800 };
    const upright = straightPage(image, found.corners, size);
    const turned = straightPage(image, found.corners, size, { upsideDown: true });
    expect(turned.data[0]).toBe(upright.data[upright.data.length - 1]);
    expect(turned.data.slice(0, 600).reverse()).toEqual(upright.data.slice(-600));
  });
});
