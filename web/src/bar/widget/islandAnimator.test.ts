// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import {
  type FrameClock,
  islandAnimator,
  SPRINGS,
  type Spring,
  settled,
  stepSpring,
} from "./islandAnimator";

const COMPACT = { width: 200, height: 28, radius: 14 };
const EXPANDED = { width: 300, height: 210, radius: 24 };

/** A frame clock driven by the test: each `frame(ms)` runs the pending callback at that time. */
function manualClock() {
  let pending: ((time: number) => void) | undefined;
  let now = 0;
  const clock: FrameClock = {
    request: (callback) => {
      pending = callback;
      return 1;
    },
    cancel: () => {
      pending = undefined;
    },
  };
  const frame = (ms: number) => {
    const run = pending;
    pending = undefined;
    now += ms;
    run?.(now);
  };
  return { clock, frame, waiting: () => pending !== undefined };
}

function shapeOf(element: HTMLElement) {
  return ["--island-w", "--island-h", "--island-r"].map((name) =>
    element.style.getPropertyValue(name),
  );
}

describe("a spring", () => {
  it.each([
    ["at rest on its target", { value: 10, velocity: 0, target: 10 }, true],
    ["just inside both bounds", { value: 10.19, velocity: 2.39, target: 10 }, true],
    ["too far", { value: 10.25, velocity: 0, target: 10 }, false],
    ["too fast", { value: 10, velocity: -2.4, target: 10 }, false],
  ])("%s: settled %s", (_, state, expected) => {
    expect(settled({ ...state, spec: SPRINGS.open })).toBe(expected);
  });

  it("integrates in sub-steps, so one long step equals many short ones, and caps the time", () => {
    const spring = (): Spring => ({ value: 0, velocity: 0, target: 100, spec: SPRINGS.open });
    const long = spring();
    stepSpring(long, 10 / 240);
    const short = spring();
    for (let i = 0; i < 10; ++i) stepSpring(short, 1 / 240);
    expect(long.value).toBeCloseTo(short.value, 6);
    expect(long.value).toBeGreaterThan(0);

    const capped = spring();
    stepSpring(capped, 1);
    const atCap = spring();
    stepSpring(atCap, 0.064);
    expect(capped).toEqual(atCap);
    const backwards = spring();
    stepSpring(backwards, -1);
    expect(backwards.value).toBe(0);
  });

  it.each(Object.entries(SPRINGS))("the %s spring comes to rest on its target", (_, spec) => {
    const spring: Spring = { value: 28, velocity: 0, target: 210, spec };
    let frames = 0;
    while (!settled(spring) && frames < 600) {
      stepSpring(spring, 1 / 60);
      frames += 1;
    }
    expect(frames).toBeLessThan(600);
    expect(spring.value).toBeCloseTo(210, 0);
  });
});

describe("the island animator", () => {
  it("writes the shape with two decimals and animates until all three springs settle", async () => {
    const element = document.createElement("div");
    const { clock, frame, waiting } = manualClock();
    const animator = islandAnimator(element, COMPACT, clock);
    expect(shapeOf(element)).toEqual(["200.00px", "28.00px", "14.00px"]);

    animator.to(EXPANDED, SPRINGS.open, SPRINGS.openWidth);
    expect(animator.moving).toBe(true);
    let settledAfter = false;
    const done = animator.whenSettled().then(() => (settledAfter = true));
    frame(16);
    const [width, height] = shapeOf(element);
    expect(width).toMatch(/^\d+\.\d{2}px$/);
    expect(parseFloat(width!)).toBeGreaterThan(200);
    expect(parseFloat(height!)).toBeLessThan(210);
    for (let i = 0; i < 600 && waiting(); ++i) frame(16);
    await done;
    expect(settledAfter).toBe(true);
    expect(animator.moving).toBe(false);
    expect(animator.shape).toEqual(EXPANDED);
    expect(shapeOf(element)).toEqual(["300.00px", "210.00px", "24.00px"]);
  });

  it("snaps without frames when already there, on set, and never draws a negative radius", async () => {
    const element = document.createElement("div");
    const { clock, waiting } = manualClock();
    const animator = islandAnimator(element, COMPACT, clock);
    animator.to(COMPACT, SPRINGS.close);
    expect(waiting()).toBe(false);

    animator.to(EXPANDED, SPRINGS.open);
    animator.set({ width: 300, height: 210, radius: -3 });
    expect(waiting()).toBe(false);
    await animator.whenSettled();
    expect(shapeOf(element)).toEqual(["300.00px", "210.00px", "0.00px"]);
  });

  it("a bump moves width and height on the bump spring and comes back", () => {
    const element = document.createElement("div");
    const { clock, frame, waiting } = manualClock();
    const animator = islandAnimator(element, EXPANDED, clock);
    animator.bump(-150, 90);
    frame(16);
    expect(animator.shape.width).toBeLessThan(300);
    expect(animator.shape.height).toBeGreaterThan(210);
    expect(animator.shape.radius).toBe(24);
    for (let i = 0; i < 600 && waiting(); ++i) frame(16);
    expect(animator.shape).toEqual(EXPANDED);
  });

  it("does nothing once disposed, and releases its waiters", async () => {
    const element = document.createElement("div");
    const { clock, frame, waiting } = manualClock();
    const animator = islandAnimator(element, COMPACT, clock);
    animator.to(EXPANDED, SPRINGS.open);
    const waiter = animator.whenSettled();
    animator.dispose();
    await waiter;
    expect(waiting()).toBe(false);
    const before = shapeOf(element);
    animator.to(COMPACT, SPRINGS.close);
    animator.bump(10, 10);
    frame(16);
    expect(shapeOf(element)).toEqual(before);
  });
});
