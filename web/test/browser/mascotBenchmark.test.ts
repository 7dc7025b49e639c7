// Benchmark: the bar stage's 3-D mascot (320 × 220, software WebGL) at its three frame rates,
// frames per second and main-thread time per frame, beside an empty requestAnimationFrame loop
// in the same browser. Run with:
//   TAVRO_BENCH=1 npx vitest run --config vitest.browser.config.ts test/browser/mascotBenchmark.test.ts
import { afterAll, beforeAll, describe, expect, inject, it } from "vitest";
import type { CDPSession, Page } from "playwright-core";
import { launchChromium, type BrowserSession } from "./chromium";

const mascotOrigin = inject("mascotOrigin");
const enabled = process.env.TAVRO_BENCH === "1";

let session: BrowserSession;
beforeAll(async () => {
  if (enabled) session = await launchChromium("de-DE", { webgl: "software" });
});
afterAll(async () => {
  await session?.close();
});

interface Frame {
  at: number;
  ms: number;
  /** The delay the scheduler asked for after this frame: its frame rate. */
  next: number;
}

async function taskSeconds(cdp: CDPSession): Promise<number> {
  const { metrics } = await cdp.send("Performance.getMetrics");
  return metrics.find((metric) => metric.name === "TaskDuration")?.value ?? 0;
}

// Times every timer callback that draws (clears the WebGL canvas) and notes the delay of the
// next tick it schedules.
function instrument(page: Page) {
  return page.addInitScript(() => {
    const w = window as unknown as { __frames: Frame[] };
    w.__frames = [];
    let clears = 0;
    let scheduled: number | null = null;
    const clear = WebGL2RenderingContext.prototype.clear;
    WebGL2RenderingContext.prototype.clear = function (mask: number) {
      clears++;
      return clear.call(this, mask);
    };
    const setTimer = window.setTimeout.bind(window);
    window.setTimeout = ((callback: () => void, ms?: number) => {
      scheduled = ms ?? 0;
      return setTimer(() => {
        const before = clears;
        scheduled = null;
        const started = performance.now();
        callback();
        const ms = performance.now() - started;
        if (clears > before) w.__frames.push({ at: started, ms, next: scheduled ?? 0 });
      }, ms);
    }) as typeof window.setTimeout;
  });
}

describe.skipIf(!enabled)("mascot frame benchmark", () => {
  it("prints frames per second and main-thread time per frame beside an empty frame loop", async () => {
    const page = await session.context.newPage();
    await page.setViewportSize({ width: 320, height: 220 });
    await instrument(page);
    const cdp = await session.context.newCDPSession(page);
    await cdp.send("Performance.enable");

    // The empty loop: what the browser does for a page that draws nothing each frame.
    await page.goto(`${mascotOrigin}/index.html?view=none`);
    const loop0 = await taskSeconds(cdp);
    const loopFrames = await page.evaluate(
      () =>
        new Promise<number>((resolve) => {
          let frames = 0;
          const end = performance.now() + 5000;
          const step = () => {
            frames++;
            if (performance.now() < end) requestAnimationFrame(step);
            else resolve(frames);
          };
          requestAnimationFrame(step);
        }),
    );
    const loopTask = ((await taskSeconds(cdp)) - loop0) * 1000;
    const loopFps = loopFrames / 5;
    const loopMsPerFrame = loopTask / loopFrames;

    // The stage: 40 s idle (normal, calm and fidgets), then 8 s thinking (busy).
    await page.goto(`${mascotOrigin}/index.html?view=stage`);
    // The first seconds build the surface, the environment and the shaders: not counted.
    await page.waitForTimeout(3_000);
    const stage0 = await taskSeconds(cdp);
    const counted = await page.evaluate(
      () => (window as unknown as { __frames: Frame[] }).__frames.length,
    );
    await page.waitForTimeout(37_000);
    await page.evaluate(() =>
      (window as unknown as { __mascot: { setState: (state: string) => void } }).__mascot.setState(
        "thinking",
      ),
    );
    await page.waitForTimeout(8_000);
    const stageTask = ((await taskSeconds(cdp)) - stage0) * 1000;
    const frames = (
      await page.evaluate(() => (window as unknown as { __frames: Frame[] }).__frames)
    ).slice(counted);
    await page.close();

    const rates = new Map<number, { frames: number; seconds: number; ms: number }>();
    for (let i = 0; i + 1 < frames.length; i++) {
      const frame = frames[i]!;
      if (frame.next <= 0) continue;
      const rate = Math.round(1000 / frame.next);
      const entry = rates.get(rate) ?? { frames: 0, seconds: 0, ms: 0 };
      entry.frames++;
      entry.seconds += (frames[i + 1]!.at - frame.at) / 1000;
      entry.ms += frame.ms;
      rates.set(rate, entry);
    }
    const stageMsPerFrame = stageTask / frames.length;
    console.log(
      `empty requestAnimationFrame loop: ${loopFps.toFixed(1)} fps, ${loopMsPerFrame.toFixed(2)} ms main thread per frame`,
    );
    for (const rate of [12, 20, 30]) {
      const entry = rates.get(rate);
      if (entry === undefined) {
        console.log(`mascot at ${rate} fps: not reached in this run`);
        continue;
      }
      const fps = entry.frames / entry.seconds;
      console.log(
        `mascot at ${rate} fps: ${fps.toFixed(1)} fps measured over ${entry.frames} frames, ` +
          `${(entry.ms / entry.frames).toFixed(2)} ms per frame in the frame callback; ` +
          `fps ratio to the empty loop ${(fps / loopFps).toFixed(2)}`,
      );
    }
    console.log(
      `mascot overall: ${stageMsPerFrame.toFixed(2)} ms main thread per drawn frame, ` +
        `${(stageMsPerFrame / loopMsPerFrame).toFixed(1)}× the empty loop's`,
    );
    expect(frames.length).toBeGreaterThan(0);
  }, 120_000);
});
