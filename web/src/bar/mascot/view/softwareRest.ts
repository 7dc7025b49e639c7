// A mascot drawn by a software renderer costs the main processor a good share of a core for
// every frame. There the mascot at rest shows its still picture, as under energy saver, and is
// drawn in 3-D only while it moves for a reason: a new state or activity, talk, a poke, a catch,
// a celebration, or the greeting after a long pause; at most 12 frames a second, without
// multisampling, at a pixel ratio of 1. Hovering is no reason. Drawing that ran slow on any
// renderer rests the same way until the next reason tries 3-D again.
import { useCallback, useEffect, useState } from "react";
import type { AvatarState } from "../vocabulary";
import { afterFirstPaint } from "./lazyThreeView";
import {
  frameMedian,
  isSoftwareRenderer,
  learnRenderer,
  judgeRenderer,
  useRendererJudgement,
  type RendererJudgement,
} from "./rendererKind";

/** The highest frame rate on a software renderer. */
export const SOFTWARE_FRAME_RATE = 12;

/** How a view draws under a judgement: software draws lean and rests when nothing happens. */
export function drawingFor(judgement: RendererJudgement) {
  const software = judgement === "software";
  return {
    software,
    /** Time finished frames to find out which renderer draws. */
    measure: judgement === "measuring",
    maxFrameRate: software ? SOFTWARE_FRAME_RATE : undefined,
    antialias: !software,
    dpr: software ? 1 : ([1, 2] as [number, number]),
  };
}

/** The part of a shown state that is a reason to move: hover is none. */
export function reasonState(state: AvatarState): AvatarState {
  return state === "hover" ? "idle" : state;
}

export interface SoftwareRest {
  judgement: RendererJudgement;
  /** Show the still picture and draw nothing. */
  resting: boolean;
  /**
   * Whether the 3-D view is made at all: on a software renderer once the page is idle after
   * start (built at rest, drawing nothing) or the mascot has had a reason to move, whichever
   * comes first, so that the build never falls on a moment when the page is busy.
   */
  create: boolean;
  /** The view's renderer told its name. */
  onRenderer(name: string): void;
  /** The first frames, each timed until finished, in ms. */
  onFrameTimes(times: readonly number[]): void;
  /** The animator has nothing to show that the still picture could not (or has again). */
  onRestChange(restful: boolean): void;
  /** Drawing ran slow: rest until the next reason. */
  onSlowDrawing(): void;
  /** Something happened that the mascot shows: draw in 3-D again. */
  stir(): void;
}

/** The longest wait for an idle moment before the view is built anyway. */
export const PREPARE_TIMEOUT_MS = 5000;

/**
 * Settles once the page has painted and then had an idle moment: building a view then costs no
 * one a wait. Where the page cannot tell idle moments, a few seconds after the first paint.
 */
export function whenIdle(signal: AbortSignal): Promise<void> {
  return afterFirstPaint().then(
    () =>
      new Promise<void>((resolve) => {
        if (signal.aborted) return;
        if (typeof requestIdleCallback === "function") {
          const handle = requestIdleCallback(() => resolve(), { timeout: PREPARE_TIMEOUT_MS });
          signal.addEventListener("abort", () => cancelIdleCallback(handle));
        } else {
          const handle = setTimeout(resolve, 1000);
          signal.addEventListener("abort", () => clearTimeout(handle));
        }
      }),
  );
}

/** `reason` changes whenever the mascot has something new to show (its state or activity). */
export function useSoftwareRest(reason: string): SoftwareRest {
  const judgement = useRendererJudgement();
  // Nothing to show until a first reason comes.
  const [restful, setRestful] = useState(true);
  const [slowed, setSlowed] = useState(false);
  const [stirred, setStirred] = useState(false);
  const stir = useCallback(() => {
    setRestful(false);
    setSlowed(false);
    setStirred(true);
  }, []);
  const onRenderer = useCallback((name: string) => {
    if (isSoftwareRenderer(name)) learnRenderer("software");
  }, []);
  const onFrameTimes = useCallback((times: readonly number[]) => {
    const judged = judgeRenderer(undefined, frameMedian(times));
    if (judged !== "measuring") learnRenderer(judged);
  }, []);
  const onSlowDrawing = useCallback(() => setSlowed(true), []);
  // On a software renderer the view is built once the page is idle, resting and drawing nothing,
  // so that the first reason to move (often a file being added) does not wait for the build.
  const [prepared, setPrepared] = useState(false);
  useEffect(() => {
    if (judgement !== "software" || prepared) return;
    const abort = new AbortController();
    void whenIdle(abort.signal).then(() => {
      if (!abort.signal.aborted) setPrepared(true);
    });
    return () => abort.abort();
  }, [judgement, prepared]);
  // A new reason stirs the mascot in the same render that shows it.
  const [shownReason, setShownReason] = useState(reason);
  if (shownReason !== reason) {
    setShownReason(reason);
    setRestful(false);
    setSlowed(false);
    setStirred(true);
  }
  return {
    judgement,
    resting: (judgement === "software" && restful) || slowed,
    create: judgement !== "software" || stirred || prepared,
    onRenderer,
    onFrameTimes,
    onRestChange: setRestful,
    onSlowDrawing,
    stir,
  };
}
