// Draws frames on demand: each wake keeps frames coming until a deadline, at a rate the scene
// lowers when the mascot is calm. Nothing is drawn while no one asked for it.

export interface SchedulerClock {
  now(): number;
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export const browserClock: SchedulerClock = {
  now: () => performance.now(),
  setTimeout: (callback, ms) => window.setTimeout(callback, ms),
  clearTimeout: (handle) => window.clearTimeout(handle as number),
};

export interface FrameScheduler {
  /** Keeps frames coming for at least `extra` ms more (never shortens the deadline). */
  wake(extra: number): void;
  /** Cancels the pending frame and the deadline. */
  stop(): void;
  dispose(): void;
  /** Frames per second, clamped to 1..30 (anything not finite is 30). */
  setRate(fps: number): void;
  readonly rate: number;
}

export const MAX_FRAME_RATE = 30;

export function frameScheduler(
  render: (now: number) => void,
  clock: SchedulerClock = browserClock,
): FrameScheduler {
  let interval = 1000 / MAX_FRAME_RATE;
  let rate = MAX_FRAME_RATE;
  let deadline = -Infinity;
  let lastFrame = -Infinity;
  let pending: unknown = null;
  let disposed = false;

  const schedule = (delay: number) => {
    pending = clock.setTimeout(tick, Math.max(0, delay));
  };

  function tick() {
    pending = null;
    if (disposed) return;
    const now = clock.now();
    const since = now - lastFrame;
    if (since < interval) {
      schedule(Math.ceil(interval - since));
      return;
    }
    lastFrame = now;
    render(now);
    if (!disposed && pending === null && clock.now() < deadline) schedule(interval);
  }

  return {
    wake(extra) {
      if (disposed) return;
      const now = clock.now();
      deadline = Math.max(deadline, now + Math.max(0, Number.isFinite(extra) ? extra : 0));
      if (pending === null) schedule(lastFrame + interval - now);
    },
    stop() {
      if (pending !== null) clock.clearTimeout(pending);
      pending = null;
      deadline = -Infinity;
    },
    dispose() {
      this.stop();
      disposed = true;
    },
    setRate(fps) {
      rate = Number.isFinite(fps) ? Math.min(MAX_FRAME_RATE, Math.max(1, fps)) : MAX_FRAME_RATE;
      interval = 1000 / rate;
    },
    get rate() {
      return rate;
    },
  };
}
