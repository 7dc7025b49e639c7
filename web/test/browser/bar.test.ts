// The bar page as Chromium draws it over a transparent window: nothing outside the island is
// painted, and the island's edges fall on whole device pixels at scale 1 and 2.
import { afterAll, describe, expect, inject, it } from "vitest";
import type { Page } from "playwright-core";
import { launchChromium, watchPage, type BrowserSession } from "./chromium";

const appOrigin = inject("appOrigin");

const sessions = new Map<number, BrowserSession>();
afterAll(async () => {
  for (const session of sessions.values()) await session.close();
});

async function openBar(scale: number): Promise<Page> {
  let session = sessions.get(scale);
  if (session === undefined) {
    session = await launchChromium("en-US", {
      viewport: { width: 320, height: 220 },
      deviceScaleFactor: scale,
    });
    sessions.set(scale, session);
  }
  const page = await session.context.newPage();
  const watch = await watchPage(page, appOrigin);
  await page.goto(`${appOrigin}/index.html?window=bar`, { waitUntil: "load" });
  await page.waitForSelector('[data-testid="widget-island"]');
  expect(watch.errors).toEqual([]);
  return page;
}

/** Alpha of device pixels of a screenshot with a transparent background. */
async function alphaAt(page: Page, points: [number, number][]): Promise<number[]> {
  const shot = await page.screenshot({ omitBackground: true });
  if (process.env.TAVRO_BAR_SHOTS) {
    const { writeFile } = await import("node:fs/promises");
    await writeFile(`${process.env.TAVRO_BAR_SHOTS}/bar-${Date.now()}.png`, shot);
  }
  const png = shot.toString("base64");
  return page.evaluate(
    async ({ png, points }) => {
      const image = new Image();
      image.src = `data:image/png;base64,${png}`;
      await image.decode();
      const canvas = document.createElement("canvas");
      canvas.width = image.width;
      canvas.height = image.height;
      const context = canvas.getContext("2d")!;
      context.drawImage(image, 0, 0);
      return points.map(([x, y]) => context.getImageData(x, y, 1, 1).data[3]!);
    },
    { png, points },
  );
}

describe.each([1, 2])("the bar at scale %i", (scale) => {
  const at = (x: number, y: number): [number, number] => [x * scale, y * scale];

  it("paints only the collapsed island, with sharp edges", async () => {
    const page = await openBar(scale);
    await page.waitForTimeout(300);
    // The island is 200 × 28 from x 60; its shoulders reach 8 px further at the top edge.
    const [outsideLeft, outsideBelow, farCorner, inside, edgeOut, edgeIn] = await alphaAt(page, [
      at(5, 5),
      at(160, 60),
      at(315, 215),
      at(160, 14),
      [60 * scale - 1, 12 * scale],
      [60 * scale, 12 * scale],
    ]);
    expect([outsideLeft, outsideBelow, farCorner, edgeOut]).toEqual([0, 0, 0, 0]);
    expect([inside, edgeIn]).toEqual([255, 255]);
    await page.close();
  });

  it("grows on hover into the 300 × 210 panel and still paints nothing around it", async () => {
    const page = await openBar(scale);
    await page.mouse.move(160, 14);
    await page.waitForSelector('[data-widget-expanded="true"]');
    await page.waitForTimeout(900);
    const [panel, left, right, below] = await alphaAt(page, [
      at(160, 150),
      at(5, 100),
      at(315, 100),
      [160 * scale, 215 * scale],
    ]);
    expect(panel).toBe(255);
    expect([left, right, below]).toEqual([0, 0, 0]);
    await page.close();
  });
});
