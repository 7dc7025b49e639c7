// The mascot views in Chromium under the release policy: the 3-D stage drawn with software
// WebGL, and the still picture where WebGL is missing or energy saver is on.
import { mkdir, writeFile } from "node:fs/promises";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { afterAll, beforeAll, describe, expect, inject, it } from "vitest";
import type { Page } from "playwright-core";
import { launchChromium, watchPage, type BrowserSession, type PageWatch } from "./chromium";

const mascotOrigin = inject("mascotOrigin");
const here = dirname(fileURLToPath(import.meta.url));
const ARTEFACTS = join(here, "..", "..", "..", "build", "browser-artifacts", "mascot");

interface Probe {
  regions: { x: number; y: number; width: number; height: number }[];
  renderers: string[];
  activations: number;
}

async function open(
  session: BrowserSession,
  path: string,
): Promise<{ page: Page; watch: PageWatch }> {
  const page = await session.context.newPage();
  await page.setViewportSize({ width: 400, height: 300 });
  const watch = await watchPage(page, mascotOrigin);
  await page.goto(mascotOrigin + path, { waitUntil: "load" });
  return { page, watch };
}

const probe = (page: Page) =>
  page.evaluate(() => (window as unknown as { __mascot: Probe }).__mascot);

/** Share of the element's pixels that are opaque and plainly blue (the plush), from a screenshot. */
async function bluePixels(page: Page, selector: string): Promise<number> {
  const png = await page.locator(selector).screenshot({ omitBackground: true });
  return page.evaluate(async (base64) => {
    const image = new Image();
    image.src = `data:image/png;base64,${base64}`;
    await image.decode();
    const copy = document.createElement("canvas");
    copy.width = image.naturalWidth;
    copy.height = image.naturalHeight;
    const ctx = copy.getContext("2d")!;
    ctx.drawImage(image, 0, 0);
    const data = ctx.getImageData(0, 0, copy.width, copy.height).data;
    let blue = 0;
    for (let i = 0; i < data.length; i += 4) {
      if (data[i + 3]! > 128 && data[i + 2]! > data[i]! + 60) blue++;
    }
    return blue / (copy.width * copy.height);
  }, png.toString("base64"));
}

describe("the stage with software WebGL", () => {
  let session: BrowserSession;
  beforeAll(async () => {
    session = await launchChromium("de-DE", { webgl: "software" });
  });
  afterAll(async () => {
    await session?.close();
  });

  // Software WebGL draws on the main processor: the mascot is drawn in 3-D while it moves for a
  // reason and rests on its still picture in between.
  it("rests on the still picture until a reason, draws it in 3-D, then rests again", async () => {
    const { page, watch } = await open(session, "/index.html?view=stage");
    const stage = page.locator("[data-avatar-stage-renderer]");
    const renderer = () => stage.getAttribute("data-avatar-stage-renderer");
    const setState = (state: string) =>
      page.evaluate(
        (next) =>
          (window as unknown as { __mascot: { setState: (s: string) => void } }).__mascot.setState(
            next,
          ),
        state,
      );
    await expect.poll(renderer, { timeout: 30_000 }).toBe("static");
    // Hovering is no reason to draw.
    await page.mouse.move(160, 110);
    await expect.poll(() => stage.getAttribute("data-avatar-stage-state")).toBe("hover");
    await page.waitForTimeout(500);
    expect(await renderer()).toBe("static");
    // A new state is.
    await setState("thinking");
    await expect.poll(renderer, { timeout: 30_000 }).toBe("3d");
    await setState("idle");
    await expect.poll(renderer, { timeout: 30_000 }).toBe("static");
    expect(watch).toEqual({ violations: [], outsideRequests: [], errors: [] });
    await page.close();
  });

  it("pokes on a click, then draws the 3-D mascot and reports its projected region", async () => {
    const { page, watch } = await open(session, "/index.html?view=stage&bot=112&reduced=1");
    const stage = page.locator("[data-avatar-stage-renderer]");
    const renderer = () => stage.getAttribute("data-avatar-stage-renderer");
    // Software WebGL is known by its name as soon as the view exists; with nothing to show the
    // mascot rests on its still picture and its region is the 114 px square around home.
    await expect.poll(renderer, { timeout: 30_000 }).toBe("static");
    const before = await probe(page);
    expect(before.regions[0]).toEqual({ x: 103, y: 53, width: 114, height: 114 });
    expect(before.renderers[0]).toBe("loading");
    expect(await stage.getAttribute("aria-label")).toBe("Tavro: Bereit. Klicken öffnet Tavro.");

    await page.mouse.move(160, 110);
    await expect.poll(() => stage.getAttribute("data-avatar-stage-state")).toBe("hover");
    await page.mouse.down();
    await page.mouse.up();
    expect((await probe(page)).activations).toBe(1);
    // The poke is a reason to move: drawn in 3-D, with the region its frames project.
    await expect.poll(renderer, { timeout: 30_000 }).toBe("3d");
    const square = JSON.stringify(before.regions[0]);
    await expect
      .poll(async () => (await probe(page)).regions.some((r) => JSON.stringify(r) !== square))
      .toBe(true);
    const region = (await probe(page)).regions.find((r) => JSON.stringify(r) !== square)!;
    for (const value of [region.x, region.y, region.width, region.height])
      expect(value % 2).toBe(0);
    expect(region.x).toBeLessThan(160);
    expect(region.x + region.width).toBeGreaterThan(160);
    expect(await bluePixels(page, ".mascot-stage")).toBeGreaterThan(0.03);
    await mkdir(ARTEFACTS, { recursive: true });
    await page.screenshot({ path: join(ARTEFACTS, "stage-3d.png") });
    expect(watch).toEqual({ violations: [], outsideRequests: [], errors: [] });
    await page.close();
  });

  // A second view of a page copies the room its first view prefiltered, or the room prefiltered
  // ahead at an idle moment, instead of filtering again: texel for texel the same as a room
  // prefiltered in the view's own context, and so is the mascot it lights.
  it.each([
    ["its first view prefiltered", ""],
    ["prefiltered ahead", "&ahead=1"],
  ])(
    "a view copies the room %s and draws the same picture",
    async (_, ahead) => {
      const { page, watch } = await open(session, `/index.html?view=environment${ahead}`);
      const check = await page
        .waitForFunction(
          () => (window as unknown as { __environment?: object }).__environment,
          null,
          {
            // Three rooms prefiltered by software WebGL on a busy machine.
            timeout: 120_000,
          },
        )
        .then((handle) => handle.jsonValue() as Promise<Record<string, number | boolean>>);
      // Prefiltered a pass at a time, the room is the one the generator makes in one piece.
      expect(check).toMatchObject({
        copied: true,
        differingTexels: 0,
        differingPixels: 0,
        differingFromOnePiece: 0,
      });
      // Six faces of six levels (256 down to 8 texels a side), four half floats each.
      expect(check.texels).toBe(
        6 * 4 * (256 ** 2 + 128 ** 2 + 64 ** 2 + 32 ** 2 + 16 ** 2 + 8 ** 2),
      );
      expect(check.drawnPixels).toBeGreaterThan(0.2 * (check.pixels as number));
      expect(watch).toEqual({ violations: [], outsideRequests: [], errors: [] });
      await page.close();
    },
    180_000,
  );

  it("under energy saver shows the still picture and draws nothing", async () => {
    const { page, watch } = await open(session, "/index.html?view=stage&energySaver=1");
    const stage = page.locator("[data-avatar-stage-renderer]");
    await expect.poll(() => stage.getAttribute("data-avatar-stage-renderer")).toBe("static");
    expect(await page.locator(".mascot-stage canvas").count()).toBe(0);
    expect(await bluePixels(page, ".mascot-stage")).toBeGreaterThan(0.03);
    expect(watch).toEqual({ violations: [], outsideRequests: [], errors: [] });
    await page.close();
  });

  // Renders the still picture from the rig itself: TAVRO_RENDER_STILL=<file> npm run test:browser
  it.runIf(process.env.TAVRO_RENDER_STILL !== undefined)("renders the still picture", async () => {
    const { page } = await open(session, "/index.html?view=canvas&size=512&reduced=1&still=1");
    await page.setViewportSize({ width: 512, height: 512 });
    const canvas = page.locator("[data-avatar-renderer]");
    await expect
      .poll(() => canvas.getAttribute("data-avatar-renderer"), { timeout: 30_000 })
      .toBe("3d");
    await page.waitForTimeout(3000);
    const png = await canvas.screenshot({ omitBackground: true });
    await writeFile(process.env.TAVRO_RENDER_STILL!, png);
    await page.close();
  });
});

describe("without WebGL", () => {
  let session: BrowserSession;
  beforeAll(async () => {
    session = await launchChromium("en-US", { webgl: "none" });
  });
  afterAll(async () => {
    await session?.close();
  });

  it("both views fall back to the still picture without a page error", async () => {
    for (const path of ["/index.html?view=stage", "/index.html?view=canvas"]) {
      const { page, watch } = await open(session, path);
      const attribute = path.includes("stage")
        ? "data-avatar-stage-renderer"
        : "data-avatar-renderer";
      await page.waitForTimeout(2500);
      expect(await page.locator(`[${attribute}]`).getAttribute(attribute)).toBe("static");
      expect(await page.locator("img.mascot-still").count()).toBe(1);
      expect(watch).toEqual({ violations: [], outsideRequests: [], errors: [] });
      await page.close();
    }
  });
});
