// The small square mascot of the workspace page: drawn in 3-D while it is on screen, the still
// picture otherwise (energy saver, paused, hidden page, off screen, or when drawing failed).
import { Suspense, useEffect, useRef, useState } from "react";
import { useLanguage } from "../../../i18n/useLanguage";
import { activityShows, type AvatarActivity, type AvatarState } from "../vocabulary";
import { MascotControls } from "./controls";
import { mascotName } from "./labels";
import { drawingFor, reasonState, useSoftwareRest } from "./softwareRest";
import { StillPicture } from "./StillPicture";
import { ThreeView } from "./lazyThreeView";
import { usePageVisible } from "./usePageVisible";
import { useGestureCounter } from "./useCounterChange";

export interface MascotCanvasProps {
  state?: AvatarState;
  size?: number;
  reducedMotion?: boolean;
  energySaver?: boolean;
  followPointer?: boolean;
  interactive?: boolean;
  shadow?: boolean;
  paused?: boolean;
  activity?: AvatarActivity | null;
  talkPulse?: number;
  celebrate?: number;
  onPoke?: () => void;
}

const GAZE_HOLD_MS = 3500;

export function MascotCanvas({
  state = "idle",
  size = 72,
  reducedMotion = false,
  energySaver = false,
  followPointer = false,
  interactive = true,
  shadow = false,
  paused = false,
  activity = null,
  talkPulse = 0,
  celebrate = 0,
  onPoke,
}: MascotCanvasProps) {
  useLanguage();
  const element = useRef<HTMLDivElement>(null);
  const [controls] = useState(() => new MascotControls());
  const [failed, setFailed] = useState(false);
  const [drawn, setDrawn] = useState(false);
  const [hovered, setHovered] = useState(false);
  const [onScreen, setOnScreen] = useState(true);
  const visible = usePageVisible();
  const shown: AvatarState = interactive && hovered && state === "idle" ? "hover" : state;
  const rest = useSoftwareRest(`${reasonState(shown)} ${activity ?? ""}`);
  const drawing = drawingFor(rest.judgement);
  // The view is made again, leaner, once its frames show a software renderer; without the
  // entrance a second time.
  const [firstJudgement] = useState(rest.judgement);

  useEffect(() => {
    const target = element.current;
    if (target === null || typeof IntersectionObserver === "undefined") return;
    const observer = new IntersectionObserver((entries) => {
      for (const entry of entries) setOnScreen(entry.isIntersecting);
    });
    observer.observe(target);
    return () => observer.disconnect();
  }, []);

  // Without a drawing surface at all under energy saver, after a failure, or on a software
  // renderer before anything moved; paused (and kept) while it cannot be seen, so that it greets
  // when it comes back after a long pause.
  const mounted = !failed && !energySaver && rest.create;
  const still = !mounted || paused || !visible || !onScreen || rest.resting;

  // Follow the pointer anywhere in the window; the gaze drops 3.5 s after the last move.
  useEffect(() => {
    if (!followPointer || reducedMotion || still) {
      controls.setGaze(null);
      return;
    }
    let drop: number | undefined;
    const move = (event: PointerEvent) => {
      const box = element.current?.getBoundingClientRect();
      if (box === undefined) return;
      const cx = box.left + box.width / 2;
      controls.setGaze({
        x: clamp((event.clientX - cx) / Math.max(240, 0.42 * window.innerWidth), -1, 1),
        y: clamp(
          (box.top + 0.38 * size - event.clientY) / Math.max(200, 0.42 * window.innerHeight),
          -1,
          1,
        ),
      });
      controls.wake(GAZE_HOLD_MS);
      window.clearTimeout(drop);
      drop = window.setTimeout(() => {
        controls.setGaze(null);
        controls.wake();
      }, GAZE_HOLD_MS);
    };
    window.addEventListener("pointermove", move);
    return () => {
      window.removeEventListener("pointermove", move);
      window.clearTimeout(drop);
      controls.setGaze(null);
    };
  }, [controls, followPointer, reducedMotion, size, still]);

  useGestureCounter(talkPulse, () => controls.talk(), rest.stir);
  useGestureCounter(celebrate, () => controls.celebrate(), rest.stir);

  const renderer = still || !drawn ? "static" : "3d";
  const shownActivity = activityShows(shown, activity) ? activity : null;

  return (
    <div
      ref={element}
      className="mascot"
      role="img"
      aria-label={mascotName(shown, activity)}
      data-avatar-state={shown}
      data-avatar-activity={shownActivity ?? ""}
      data-avatar-renderer={renderer}
      style={{ position: "relative", width: size, height: size }}
      onPointerEnter={interactive ? () => setHovered(true) : undefined}
      onPointerLeave={interactive ? () => setHovered(false) : undefined}
      onClick={
        interactive
          ? () => {
              controls.poke();
              rest.stir();
              onPoke?.();
            }
          : undefined
      }
    >
      {renderer === "static" ? <StillPicture size={size} left={0} top={0} /> : null}
      {mounted ? (
        <div style={{ position: "absolute", inset: 0, visibility: still ? "hidden" : "visible" }}>
          <Suspense fallback={null}>
            <ThreeView
              key={drawing.software ? "software" : "hardware"}
              camera={{ fov: 28, distance: 6.6 }}
              antialias={drawing.antialias}
              dpr={drawing.dpr}
              maxFrameRate={drawing.maxFrameRate}
              measureFrames={drawing.measure}
              entrance={rest.judgement === firstJudgement}
              state={shown}
              activity={activity}
              reducedMotion={reducedMotion}
              paused={still}
              controls={controls}
              shadow={shadow}
              position={[0, -1.22, 0]}
              segments={size < 120 ? [96, 72] : [150, 112]}
              onFailure={() => setFailed(true)}
              onFirstFrame={() => setDrawn(true)}
              onRenderer={rest.onRenderer}
              onFrameTimes={rest.onFrameTimes}
              onRestChange={rest.onRestChange}
              onSlowDrawing={rest.onSlowDrawing}
            />
          </Suspense>
        </div>
      ) : null}
    </div>
  );
}

function clamp(value: number, low: number, high: number): number {
  return Math.min(high, Math.max(low, value));
}
