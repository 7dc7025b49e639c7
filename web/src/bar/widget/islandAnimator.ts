// The island's width, height and corner radius, each a damped spring. The springs are
// integrated in small fixed sub-steps so the motion is the same at any frame rate, and the
// frame loop stops as soon as all three have settled.
import type { IslandShape } from "./geometry";

export type SpringSpec = { stiffness: number; damping: number };

export const SPRINGS = {
  open: { stiffness: 340, damping: 27 },
  openWidth: { stiffness: 420, damping: 36 },
  close: { stiffness: 520, damping: 44 },
  bump: { stiffness: 620, damping: 22 },
} as const satisfies Record<string, SpringSpec>;

export type Spring = { value: number; velocity: number; target: number; spec: SpringSpec };

const MAX_FRAME_S = 0.05;
const FIRST_FRAME_S = 1 / 60;
const SUB_STEP_S = 1 / 240;
const MAX_INTEGRATED_S = 0.064;

/** Advances one spring (mass 1) by `seconds`, in sub-steps of at most 1/240 s. */
export function stepSpring(spring: Spring, seconds: number): void {
  let left = Math.min(Math.max(seconds, 0), MAX_INTEGRATED_S);
  while (left > 1e-9) {
    const dt = Math.min(SUB_STEP_S, left);
    const force =
      -spring.spec.stiffness * (spring.value - spring.target) -
      spring.spec.damping * spring.velocity;
    spring.velocity += force * dt;
    spring.value += spring.velocity * dt;
    left -= dt;
  }
}

export function settled(spring: Spring): boolean {
  return Math.abs(spring.value - spring.target) < 0.2 && Math.abs(spring.velocity) < 2.4;
}

export type FrameClock = {
  request: (callback: (time: number) => void) => number;
  cancel: (handle: number) => void;
};

const browserClock: FrameClock = {
  request: (callback) => requestAnimationFrame(callback),
  cancel: (handle) => cancelAnimationFrame(handle),
};

type Key = "width" | "height" | "radius";
const KEYS: readonly Key[] = ["width", "height", "radius"];

export class IslandAnimator {
  private readonly springs: Record<Key, Spring>;
  private frame: number | undefined;
  private lastTime: number | undefined;
  private waiters: (() => void)[] = [];
  private disposed = false;

  constructor(
    private readonly element: HTMLElement,
    initial: IslandShape,
    private readonly clock: FrameClock = browserClock,
  ) {
    const spring = (value: number): Spring => ({
      value,
      velocity: 0,
      target: value,
      spec: SPRINGS.open,
    });
    this.springs = {
      width: spring(initial.width),
      height: spring(initial.height),
      radius: spring(initial.radius),
    };
    this.write();
  }

  get shape(): IslandShape {
    return {
      width: this.springs.width.value,
      height: this.springs.height.value,
      radius: this.springs.radius.value,
    };
  }

  get moving(): boolean {
    return this.frame !== undefined;
  }

  /** Animates to `shape`; the width may follow its own spring. */
  to(shape: IslandShape, spec: SpringSpec, widthSpec: SpringSpec = spec): void {
    if (this.disposed) return;
    for (const key of KEYS) {
      this.springs[key].target = shape[key];
      this.springs[key].spec = key === "width" ? widthSpec : spec;
    }
    if (KEYS.every((key) => settled(this.springs[key]))) {
      this.snap();
      return;
    }
    this.start();
  }

  /** Jumps to `shape` at once. */
  set(shape: IslandShape): void {
    if (this.disposed) return;
    for (const key of KEYS) this.springs[key].target = shape[key];
    this.snap();
  }

  /** A springy nudge of width and height, e.g. when something arrived. */
  bump(widthVelocity: number, heightVelocity: number): void {
    if (this.disposed) return;
    this.springs.width.velocity += widthVelocity;
    this.springs.height.velocity += heightVelocity;
    this.springs.width.spec = SPRINGS.bump;
    this.springs.height.spec = SPRINGS.bump;
    this.start();
  }

  whenSettled(): Promise<void> {
    if (this.frame === undefined) return Promise.resolve();
    return new Promise((resolve) => this.waiters.push(resolve));
  }

  dispose(): void {
    this.disposed = true;
    this.stop();
    this.release();
  }

  private start(): void {
    if (this.frame !== undefined) return;
    this.lastTime = undefined;
    this.frame = this.clock.request(this.tick);
  }

  private stop(): void {
    if (this.frame !== undefined) this.clock.cancel(this.frame);
    this.frame = undefined;
  }

  private readonly tick = (time: number): void => {
    if (this.disposed) return;
    const step =
      this.lastTime === undefined
        ? FIRST_FRAME_S
        : Math.min(MAX_FRAME_S, (time - this.lastTime) / 1000);
    this.lastTime = time;
    for (const key of KEYS) stepSpring(this.springs[key], step);
    if (KEYS.every((key) => settled(this.springs[key]))) {
      this.frame = undefined;
      this.snap();
      return;
    }
    this.write();
    this.frame = this.clock.request(this.tick);
  };

  private snap(): void {
    this.stop();
    for (const key of KEYS) {
      this.springs[key].value = this.springs[key].target;
      this.springs[key].velocity = 0;
    }
    this.write();
    this.release();
  }

  private release(): void {
    for (const waiter of this.waiters.splice(0)) waiter();
  }

  private write(): void {
    const { width, height, radius } = this.shape;
    this.element.style.setProperty("--island-w", `${width.toFixed(2)}px`);
    this.element.style.setProperty("--island-h", `${height.toFixed(2)}px`);
    this.element.style.setProperty("--island-r", `${Math.max(0, radius).toFixed(2)}px`);
  }
}

export function islandAnimator(
  element: HTMLElement,
  initial: IslandShape,
  clock?: FrameClock,
): IslandAnimator {
  return new IslandAnimator(element, initial, clock);
}
