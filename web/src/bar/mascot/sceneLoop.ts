// The binding of animator and frame scheduler: what one drawn frame does, and what pausing and
// resuming do. Kept apart from three so it runs under fake timers.
import type { AnimatorInput } from "./MascotAnimator";
import type { FrameScheduler } from "./frameScheduler";

export interface LoopAnimator {
  readonly busy: boolean;
  readonly calm: boolean;
  /** Nothing moves for a reason: a still picture could stand in. */
  readonly restful: boolean;
  update(time: number, input: AnimatorInput): boolean;
  greet(): void;
}

/** Frames per second for a calm, an ordinary and a busy mascot. */
export const FRAME_RATES = { calm: 12, normal: 20, busy: 30 } as const;
/** A pause longer than this greets the student when the mascot comes back. */
export const GREETING_PAUSE_MS = 6000;

export class SceneLoop {
  private paused = false;
  private pausedAt = 0;
  /** The rest last told to onRestChange; forgotten on resuming, so it is told again. */
  private toldRest: boolean | null = null;
  private maxRate: number = FRAME_RATES.busy;

  constructor(
    private readonly animator: LoopAnimator,
    private readonly scheduler: FrameScheduler,
    private readonly now: () => number,
    private readonly onRestChange?: (restful: boolean) => void,
  ) {}

  /** An upper bound on the frame rate (none: the busy rate). */
  setMaxRate(fps: number | undefined): void {
    this.maxRate = fps ?? FRAME_RATES.busy;
  }

  get isPaused(): boolean {
    return this.paused;
  }

  /** Draws the first frames, unless the view starts paused. */
  start(): void {
    if (!this.paused) this.scheduler.wake(160);
  }

  /** One drawn frame; returns whether the animator still moves. */
  frame(time: number, input: AnimatorInput): boolean {
    if (this.paused) return false;
    const moving = this.animator.update(time, input);
    const { calm, busy, restful } = this.animator;
    const rate = calm ? FRAME_RATES.calm : busy ? FRAME_RATES.busy : FRAME_RATES.normal;
    this.scheduler.setRate(Math.min(rate, this.maxRate));
    if (restful !== this.toldRest) {
      this.toldRest = restful;
      this.onRestChange?.(restful);
    }
    if (moving) this.scheduler.wake(120);
    return moving;
  }

  setPaused(paused: boolean): void {
    if (paused === this.paused) return;
    this.paused = paused;
    if (paused) {
      this.pausedAt = this.now();
      this.scheduler.stop();
      return;
    }
    this.toldRest = null;
    if (this.now() - this.pausedAt > GREETING_PAUSE_MS) this.animator.greet();
    this.scheduler.wake(160);
  }

  /** A changed input (state, activity, a poke): draw again. */
  wake(extra = 160): void {
    if (!this.paused) this.scheduler.wake(extra);
  }
}
