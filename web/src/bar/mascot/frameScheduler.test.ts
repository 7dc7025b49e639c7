import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { frameScheduler, type SchedulerClock } from "./frameScheduler";
import { SceneLoop, type LoopAnimator } from "./sceneLoop";
import {
  fallbackRegion,
  regionAround,
  stepThrow,
  clampCarryOffset,
  worldPerPixel,
  mascotScale,
} from "./stageGeometry";

const fakeClock: SchedulerClock = {
  now: () => Date.now(),
  setTimeout: (callback, ms) => setTimeout(callback, ms),
  clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

beforeEach(() => {
  vi.useFakeTimers({ now: 100_000 });
});
afterEach(() => {
  vi.useRealTimers();
});

function recorder() {
  const frames: number[] = [];
  const scheduler = frameScheduler((now) => frames.push(now), fakeClock);
  return { frames, scheduler };
}

describe("frameScheduler", () => {
  it.each([
    [0, 1],
    [-5, 1],
    [12, 12],
    [31, 30],
    [NaN, 30],
    [Infinity, 30],
  ])("setRate(%s) gives %s frames per second", (asked, rate) => {
    const { scheduler } = recorder();
    scheduler.setRate(asked);
    expect(scheduler.rate).toBe(rate);
  });

  it("draws at the rate until the deadline, then stops", () => {
    const { frames, scheduler } = recorder();
    scheduler.setRate(20);
    scheduler.wake(500);
    vi.advanceTimersByTime(2000);
    // A frame at once, then every 50 ms while before the deadline.
    expect(frames.length).toBeGreaterThanOrEqual(10);
    expect(frames.length).toBeLessThanOrEqual(12);
    expect(frames.at(-1)! - frames[0]!).toBeLessThanOrEqual(550);
    for (let i = 1; i < frames.length; i++)
      expect(frames[i]! - frames[i - 1]!).toBeGreaterThanOrEqual(50);
  });

  it("a wake never shortens the deadline", () => {
    const { frames, scheduler } = recorder();
    scheduler.wake(1000);
    vi.advanceTimersByTime(100);
    scheduler.wake(10);
    vi.advanceTimersByTime(1500);
    expect(frames.at(-1)! - frames[0]!).toBeGreaterThanOrEqual(960);
  });

  it("keeps the interval after the last frame when woken early, rounding the rest up", () => {
    const { frames, scheduler } = recorder();
    scheduler.setRate(10);
    scheduler.wake(0);
    vi.advanceTimersByTime(0);
    expect(frames).toHaveLength(1);
    vi.advanceTimersByTime(30);
    scheduler.wake(0);
    vi.advanceTimersByTime(69);
    expect(frames).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(frames).toHaveLength(2);
    expect(frames[1]! - frames[0]!).toBe(100);
  });

  it("stop cancels the pending frame; after dispose a wake does nothing", () => {
    const { frames, scheduler } = recorder();
    scheduler.wake(1000);
    vi.advanceTimersByTime(0);
    scheduler.stop();
    vi.advanceTimersByTime(1000);
    expect(frames).toHaveLength(1);
    scheduler.dispose();
    scheduler.wake(1000);
    vi.advanceTimersByTime(1000);
    expect(frames).toHaveLength(1);
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe("SceneLoop", () => {
  function loop(animator: Partial<LoopAnimator> = {}) {
    const greet = vi.fn();
    const fake: LoopAnimator = {
      busy: false,
      calm: true,
      restful: true,
      update: () => false,
      greet,
      ...animator,
    };
    const { frames, scheduler } = recorder();
    const scene = new SceneLoop(fake, scheduler, () => Date.now());
    return { scene, scheduler, frames, greet };
  }

  it.each([
    [6001, 1],
    [5000, 0],
  ])("resuming after a pause of %s ms greets %s times and always draws again", (pause, greets) => {
    const { scene, greet, frames } = loop();
    scene.start();
    vi.advanceTimersByTime(200);
    scene.setPaused(true);
    const before = frames.length;
    vi.advanceTimersByTime(pause);
    expect(frames).toHaveLength(before);
    scene.setPaused(false);
    vi.advanceTimersByTime(10);
    expect(greet).toHaveBeenCalledTimes(greets);
    expect(frames.length).toBeGreaterThan(before);
  });

  it.each([
    [{ calm: true, busy: false }, 12],
    [{ calm: false, busy: false }, 20],
    [{ calm: false, busy: true }, 30],
  ])("an animator %o draws at %s frames per second, at most the loop's bound", (flags, rate) => {
    const { scene, scheduler } = loop(flags);
    scene.frame(0, {});
    expect(scheduler.rate).toBe(rate);
    scene.setMaxRate(12);
    scene.frame(1, {});
    expect(scheduler.rate).toBe(Math.min(rate, 12));
    scene.setMaxRate(undefined);
    scene.frame(2, {});
    expect(scheduler.rate).toBe(rate);
  });

  it("a moving animator keeps the frames coming; a paused loop does not update it", () => {
    const update = vi.fn(() => true);
    const { scene, frames } = loop({ update });
    scene.start();
    scene.frame(0, {});
    vi.advanceTimersByTime(110);
    expect(frames.length).toBeGreaterThan(1);
    scene.setPaused(true);
    expect(scene.frame(1, {})).toBe(false);
    expect(update).toHaveBeenCalledTimes(1);
  });

  it("a loop started paused draws nothing until it is resumed", () => {
    const { scene, frames } = loop();
    scene.setPaused(true);
    scene.start();
    vi.advanceTimersByTime(1000);
    expect(frames).toHaveLength(0);
    scene.setPaused(false);
    vi.advanceTimersByTime(50);
    expect(frames.length).toBeGreaterThan(0);
  });

  it("tells the animator's rest when it changes, and again after every resume", () => {
    const mood = { restful: false };
    const told: boolean[] = [];
    const fake: LoopAnimator = {
      calm: false,
      busy: false,
      get restful() {
        return mood.restful;
      },
      update: () => true,
      greet: () => undefined,
    };
    const { scheduler } = recorder();
    const scene = new SceneLoop(
      fake,
      scheduler,
      () => Date.now(),
      (restful) => told.push(restful),
    );
    scene.frame(0, {});
    scene.frame(1, {});
    mood.restful = true;
    scene.frame(2, {});
    scene.frame(3, {});
    expect(told).toEqual([false, true]);
    // A view that rests on the still picture pauses the loop, then stirs it: the first frame
    // after resuming tells the rest again even though it did not change.
    scene.setPaused(true);
    scene.frame(4, {});
    scene.setPaused(false);
    scene.frame(5, {});
    expect(told).toEqual([false, true, true]);
  });
});

describe("stage regions", () => {
  it("before the first frame the region is a square of round(1.02 × botHeight) around home", () => {
    expect(fallbackRegion({ x: 160, y: 100 }, 112, { width: 320, height: 220 })).toEqual({
      x: 103,
      y: 43,
      width: 114,
      height: 114,
    });
    // Clamped to the stage.
    expect(fallbackRegion({ x: 20, y: 200 }, 126, { width: 320, height: 220 })).toEqual({
      x: 0,
      y: 136,
      width: 85,
      height: 84,
    });
  });

  it("grows the projected box by 6 px and rounds it outward to even pixels", () => {
    const stage = { width: 320, height: 220 };
    expect(
      regionAround(
        [
          { x: 100.2, y: 40.9 },
          { x: 171.1, y: 150 },
          { x: 130, y: 90 },
        ],
        stage,
      ),
    ).toEqual({ x: 94, y: 34, width: 84, height: 122 });
    expect(
      regionAround(
        [
          { x: -30, y: 5 },
          { x: 400, y: 300 },
        ],
        stage,
      ),
    ).toEqual({
      x: 0,
      y: 0,
      width: 320,
      height: 220,
    });
    expect(regionAround([], stage)).toBeNull();
    expect(regionAround([{ x: NaN, y: 0 }], stage)).toBeNull();
  });

  it("a mascot of 126 px on a 220 px stage is scaled from the camera's view", () => {
    const h = worldPerPixel(220);
    expect(h * 220).toBeCloseTo(12 * Math.tan(Math.PI / 12), 10);
    expect(mascotScale(126, 220) * 2.6).toBeCloseTo(126 * h, 10);
  });

  it("a mascot thrown 40 px to the right springs back home", () => {
    const state = { offset: { x: 40, y: 0 }, velocity: { x: 120, y: 0 } };
    let home = false;
    let steps = 0;
    let leftmost = 40;
    while (!home && steps < 200) {
      home = stepThrow(state, 1 / 30);
      leftmost = Math.min(leftmost, state.offset.x);
      steps++;
    }
    expect(home).toBe(true);
    expect(state.offset).toEqual({ x: 0, y: 0 });
    expect(steps).toBeLessThan(100);
    expect(
      clampCarryOffset({ x: 500, y: -500 }, { x: 160, y: 120 }, { width: 320, height: 220 }, 100),
    ).toEqual({ x: 125, y: -75 });
  });
});

describe("SlowDrawingGuard", () => {
  it("rests only when the median of ten frames in a row exceeds 50 ms, after the warm-up", async () => {
    const { SlowDrawingGuard } = await import("./view/sceneBinding");
    const fine = new SlowDrawingGuard();
    const verdicts = [
      900,
      900,
      ...Array<number>(30).fill(20),
      400,
      ...Array<number>(9).fill(10),
    ].map((ms) => fine.record(ms));
    expect(verdicts.some(Boolean)).toBe(false);

    const slow = new SlowDrawingGuard();
    const frames = [5, 5, ...Array<number>(9).fill(60)].map((ms) => slow.record(ms));
    expect(frames.some(Boolean)).toBe(false);
    expect(slow.record(60)).toBe(true);
  });
});
