// What the island shows while something is dragged onto it and taken: a preview while it
// hovers, "receiving" while it is added (shown long enough to be seen), then "accepted" or
// "error" for a moment. Only one add runs at a time; a late add after the time-out is ignored.
import { errorText } from "../../i18n/errorTexts";
import { localized } from "../../i18n/language";
import type { AddResult } from "../../sources/intake";
import { WIDGET_TEXTS as T } from "./texts";

export type Point = { x: number; y: number };
export type DropPhase = "idle" | "preview" | "receiving" | "accepted" | "error";
export type DropFlowState = {
  phase: DropPhase;
  point: Point | undefined;
  message: string;
  busy: boolean;
};

export const DROP_TIMINGS = {
  previewAutoClear: 1_200,
  minReceivingAnimated: 1_250,
  minReceiving: 300,
  timeout: 45_000,
  errorShown: 4_500,
  acceptedShown: 650,
} as const;

const MESSAGE_LIMIT = 90;

export type DropFlowHooks = {
  onChange: (state: DropFlowState) => void;
  defaultPoint: () => Point;
  onError: (failure: unknown) => void;
  onReceived: (result: AddResult) => unknown;
  /** The mascot reaches for what arrives. */
  onGrab?: () => void;
  /** After an accepted add: focus the ask field in keyboard mode. */
  afterAccepted?: () => void;
  now?: () => number;
};

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export class DropFlow {
  private current: DropFlowState = { phase: "idle", point: undefined, message: "", busy: false };
  private previewTimer: ReturnType<typeof setTimeout> | undefined;
  private readonly timers = new Set<ReturnType<typeof setTimeout>>();
  private disposed = false;

  constructor(private readonly hooks: DropFlowHooks) {}

  get state(): DropFlowState {
    return this.current;
  }

  private set(change: Partial<DropFlowState>): void {
    if (this.disposed) return;
    this.current = { ...this.current, ...change };
    this.hooks.onChange(this.current);
  }

  private later(ms: number, work: () => void): void {
    const timer = setTimeout(() => {
      this.timers.delete(timer);
      if (!this.disposed) work();
    }, ms);
    this.timers.add(timer);
  }

  private now(): number {
    return (this.hooks.now ?? Date.now)();
  }

  preview(point: Point | undefined, autoClear: boolean): void {
    if (this.disposed || this.current.busy) return;
    clearTimeout(this.previewTimer);
    this.previewTimer = undefined;
    this.set({
      phase: "preview",
      point: point ?? this.current.point ?? this.hooks.defaultPoint(),
    });
    if (autoClear) {
      this.previewTimer = setTimeout(() => {
        this.previewTimer = undefined;
        this.leave();
      }, DROP_TIMINGS.previewAutoClear);
    }
  }

  leave(): void {
    clearTimeout(this.previewTimer);
    this.previewTimer = undefined;
    if (this.disposed || this.current.busy) return;
    if (this.current.phase === "preview") this.set({ phase: "idle", point: undefined });
  }

  /** Remembers where something was dropped, for the mascot to reach to. */
  setPoint(point: Point): void {
    if (!this.current.busy) this.current = { ...this.current, point };
  }

  async take(add: () => Promise<AddResult | undefined>, animated = true): Promise<void> {
    if (this.disposed || this.current.busy) return;
    clearTimeout(this.previewTimer);
    this.previewTimer = undefined;
    const started = this.now();
    if (animated) this.hooks.onGrab?.();
    this.set({ phase: "receiving", busy: true, message: "" });
    let outcome: { result: AddResult | undefined } | { failure: unknown };
    let timer: ReturnType<typeof setTimeout> | undefined;
    try {
      const timeout = new Promise<never>((_, reject) => {
        timer = setTimeout(() => reject(new Error(localized(T.tooSlow))), DROP_TIMINGS.timeout);
      });
      outcome = { result: await Promise.race([add(), timeout]) };
    } catch (failure) {
      outcome = { failure };
    } finally {
      clearTimeout(timer);
    }
    const least = animated ? DROP_TIMINGS.minReceivingAnimated : DROP_TIMINGS.minReceiving;
    const waited = this.now() - started;
    if (waited < least) await sleep(least - waited);
    if (this.disposed) return;
    this.current = { ...this.current, point: undefined };
    if ("failure" in outcome) {
      const text = messageOf(outcome.failure);
      this.set({
        phase: "error",
        message:
          text === ""
            ? localized(T.couldNotTake)
            : Array.from(text).slice(0, MESSAGE_LIMIT).join(""),
      });
      this.hooks.onError(outcome.failure);
      this.later(DROP_TIMINGS.errorShown, () =>
        this.set({ phase: "idle", busy: false, message: "" }),
      );
      return;
    }
    const result = outcome.result;
    if (result === undefined) {
      this.set({ phase: "idle", busy: false, message: "" });
      return;
    }
    const fresh = result.added > 0 || (result.duplicates ?? 0) > 0;
    this.set({
      phase: "accepted",
      message: localized(fresh ? T.gotItWhatNext : T.alreadyHave),
    });
    this.later(DROP_TIMINGS.acceptedShown, () => {
      void Promise.resolve()
        .then(() => this.hooks.onReceived(result))
        .catch((failure: unknown) => this.hooks.onError(failure));
      this.set({ phase: "idle", busy: false, message: "" });
      this.hooks.afterAccepted?.();
    });
  }

  dispose(): void {
    this.disposed = true;
    clearTimeout(this.previewTimer);
    for (const timer of this.timers) clearTimeout(timer);
    this.timers.clear();
  }
}

function messageOf(failure: unknown): string {
  if (failure === undefined || failure === null) return "";
  if (failure instanceof Error && failure.message.trim() === "") return "";
  return errorText(failure).trim();
}
