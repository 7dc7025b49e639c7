// The bar's large mascot: it stands at a home point of the stage, looks at the pointer, can be
// poked, carried and thrown, and reports the region it covers so that clicks elsewhere pass
// through the bar window.
import type { RootState } from "@react-three/fiber";
import { Suspense, useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { useLanguage } from "../../../i18n/useLanguage";
import type { MascotRig } from "../rig/MascotRig";
import {
  clampCarryOffset,
  DEFAULT_BOT_HEIGHT,
  easeScale,
  fallbackRegion,
  insideRegion,
  mascotPosition,
  mascotScale,
  nextPointerSpeed,
  regionAround,
  sameRegion,
  stageGaze,
  STAGE_CAMERA,
  stepThrow,
  worldPerPixel,
  type Point,
  type Region,
  type Throw,
} from "../stageGeometry";
import { activityShows, type AvatarActivity, type AvatarState } from "../vocabulary";
import { MascotControls } from "./controls";
import { stageName } from "./labels";
import { drawingFor, reasonState, useSoftwareRest } from "./softwareRest";
import { StillPicture } from "./StillPicture";
import { ThreeView } from "./lazyThreeView";
import { useGestureCounter } from "./useCounterChange";
import { usePageVisible } from "./usePageVisible";

export type StageRenderer = "loading" | "3d" | "static";

export interface MascotStageProps {
  width: number;
  height: number;
  /** Where the mascot's centre stands, in stage pixels. */
  home: Point;
  /** The mascot's height in pixels. */
  botHeight?: number;
  state: AvatarState;
  activity?: AvatarActivity | null;
  reducedMotion?: boolean;
  energySaver?: boolean;
  paused?: boolean;
  /** A point (stage pixels) the mascot reaches for, e.g. where a drop is held. */
  reachPoint?: Point | null;
  /** Changing it makes the mascot catch what was dropped. */
  grabKey?: number | string;
  hovered?: boolean;
  talkPulse?: number;
  celebrate?: number;
  label?: string;
  onActivate?: () => void;
  onHoverChange?: (hovered: boolean) => void;
  onCarryChange?: (carrying: boolean) => void;
  onHitRegionChange?: (region: Region) => void;
  onAvailabilityChange?: (available: boolean, renderer: StageRenderer) => void;
}

const DRAG_THRESHOLD = 5;
const STILL_FOR_MS = 90;

interface Pointer {
  id: number;
  start: Point;
  startOffset: Point;
  carrying: boolean;
  lastMove: number;
  last: Point;
}

export function MascotStage(props: MascotStageProps) {
  const {
    width,
    height,
    home,
    botHeight = DEFAULT_BOT_HEIGHT,
    state,
    activity = null,
    reducedMotion = false,
    energySaver = false,
    paused = false,
    reachPoint = null,
    grabKey,
    hovered = false,
    talkPulse = 0,
    celebrate = 0,
    label,
  } = props;
  useLanguage();
  const [controls] = useState(() => new MascotControls());
  const visible = usePageVisible();
  const [failed, setFailed] = useState(false);
  const [drawn, setDrawn] = useState(false);
  const [ownHover, setOwnHover] = useState(false);
  const [carrying, setCarrying] = useState(false);
  const latest = useRef(props);
  useLayoutEffect(() => {
    latest.current = props;
  });

  const shownState: AvatarState =
    state === "idle" && (hovered || ownHover || carrying) ? "hover" : state;
  const rest = useSoftwareRest(
    `${reasonState(shownState)} ${activity ?? ""} ${carrying} ${reachPoint === null ? "" : "reach"}`,
  );
  const drawing = drawingFor(rest.judgement);
  // The view is made again, leaner, once its frames show a software renderer; without the
  // entrance a second time.
  const [firstJudgement] = useState(rest.judgement);
  const { stir } = rest;
  const mounted = !failed && !energySaver && rest.create;
  const still = !mounted || !visible || rest.resting;
  const renderer: StageRenderer = still ? "static" : drawn ? "3d" : "loading";

  // Motion of the stage mascot, kept outside React state: read and written every frame.
  const motion = useRef({
    offset: { x: 0, y: 0 } as Point,
    velocity: { x: 0, y: 0 } as Point,
    throwing: null as Throw | null,
    scale: 0,
    lastFrame: 0,
    region: null as Region | null,
    pointer: null as Pointer | null,
    pointerSpeed: 0,
    lastPointerAt: 0,
    lastPointer: null as Point | null,
    home,
  });

  const report = useCallback((region: Region) => {
    const m = motion.current;
    if (sameRegion(m.region, region)) return;
    m.region = region;
    latest.current.onHitRegionChange?.(region);
  }, []);

  // Until the 3-D view draws, and while the picture shows, the region is the picture's square.
  useEffect(() => {
    if (renderer !== "3d") report(fallbackRegion(home, botHeight, { width, height }));
  }, [renderer, home, botHeight, width, height, report]);

  useEffect(() => {
    latest.current.onAvailabilityChange?.(renderer !== "static", renderer);
  }, [renderer]);

  // A new home point: the offset takes up the jump so the mascot glides there.
  useEffect(() => {
    const m = motion.current;
    const previous = m.home;
    m.home = home;
    if (reducedMotion || m.pointer?.carrying === true) return;
    const dx = previous.x - home.x;
    const dy = previous.y - home.y;
    if (dx === 0 && dy === 0) return;
    m.offset = { x: m.offset.x + dx, y: m.offset.y + dy };
    m.throwing = { offset: m.offset, velocity: { x: 0, y: 0 } };
    stir();
    controls.wake(400);
  }, [home, reducedMotion, controls, stir]);

  useGestureCounter(talkPulse, () => controls.talk(), rest.stir);
  useGestureCounter(celebrate, () => controls.celebrate(), rest.stir);
  useGestureCounter(grabKey, () => controls.grab(), rest.stir);

  // The reach point, in the mascot's own body space at depth 0.9.
  useEffect(() => {
    if (reachPoint === null) {
      controls.setReach(null);
    } else {
      const m = motion.current;
      const h = worldPerPixel(height);
      const scale = mascotScale(botHeight, height);
      controls.setReach({
        x: ((reachPoint.x - (home.x + m.offset.x)) * h) / scale,
        y: ((home.y + m.offset.y - reachPoint.y) * h) / scale,
        z: 0.9,
      });
    }
    controls.wake();
  }, [reachPoint, home, botHeight, height, controls]);

  const setHover = useCallback((next: boolean) => {
    setOwnHover((previous) => {
      if (previous !== next) latest.current.onHoverChange?.(next);
      return next;
    });
  }, []);

  const endCarry = useCallback(
    (thrown: boolean) => {
      const m = motion.current;
      const pointer = m.pointer;
      m.pointer = null;
      if (pointer === null || !pointer.carrying) return false;
      m.throwing = {
        offset: { ...m.offset },
        velocity: thrown ? { ...m.velocity } : { x: 0, y: 0 },
      };
      controls.setHeld(false);
      setCarrying(false);
      latest.current.onCarryChange?.(false);
      controls.wake(400);
      return true;
    },
    [controls],
  );

  useEffect(() => {
    const blur = () => endCarry(false);
    window.addEventListener("blur", blur);
    return () => window.removeEventListener("blur", blur);
  }, [endCarry]);

  const activate = () => {
    controls.poke();
    rest.stir();
    latest.current.onActivate?.();
  };

  const localPoint = (event: React.PointerEvent<HTMLDivElement>): Point => {
    const box = event.currentTarget.getBoundingClientRect();
    return { x: event.clientX - box.left, y: event.clientY - box.top };
  };

  const currentRegion = () =>
    motion.current.region ?? fallbackRegion(home, botHeight, { width, height });

  const onPointerMove = (event: React.PointerEvent<HTMLDivElement>) => {
    const m = motion.current;
    const point = localPoint(event);
    const now = performance.now();
    if (m.lastPointer !== null) {
      const distance = Math.hypot(point.x - m.lastPointer.x, point.y - m.lastPointer.y);
      m.pointerSpeed = nextPointerSpeed(m.pointerSpeed, distance, now - m.lastPointerAt, botHeight);
    }
    m.lastPointer = point;
    m.lastPointerAt = now;
    controls.setPointerSpeed(m.pointerSpeed);
    controls.setGaze(reducedMotion ? null : stageGaze(point, home, m.offset, botHeight));
    setHover(insideRegion(currentRegion(), point));

    const pointer = m.pointer;
    if (pointer !== null && pointer.id === event.pointerId) {
      const dx = point.x - pointer.start.x;
      const dy = point.y - pointer.start.y;
      if (!pointer.carrying && Math.hypot(dx, dy) > DRAG_THRESHOLD) {
        pointer.carrying = true;
        m.throwing = null;
        controls.setHeld(true);
        setCarrying(true);
        latest.current.onCarryChange?.(true);
      }
      if (pointer.carrying) {
        const next = clampCarryOffset(
          { x: pointer.startOffset.x + dx, y: pointer.startOffset.y + dy },
          home,
          { width, height },
          botHeight,
        );
        const dt = Math.max(0.008, (now - pointer.lastMove) / 1000);
        m.velocity = {
          x: 0.6 * m.velocity.x + 0.4 * ((next.x - m.offset.x) / dt),
          y: 0.6 * m.velocity.y + 0.4 * ((next.y - m.offset.y) / dt),
        };
        m.offset = next;
        pointer.lastMove = now;
        pointer.last = point;
      }
    }
    controls.wake(600);
  };

  const onPointerDown = (event: React.PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    const point = localPoint(event);
    if (!insideRegion(currentRegion(), point)) return;
    event.currentTarget.setPointerCapture?.(event.pointerId);
    const m = motion.current;
    m.pointer = {
      id: event.pointerId,
      start: point,
      startOffset: { ...m.offset },
      carrying: false,
      lastMove: performance.now(),
      last: point,
    };
    m.velocity = { x: 0, y: 0 };
  };

  const onPointerUp = (event: React.PointerEvent<HTMLDivElement>) => {
    const pointer = motion.current.pointer;
    if (pointer === null || pointer.id !== event.pointerId) return;
    if (!endCarry(true)) {
      motion.current.pointer = null;
      activate();
    }
  };

  const onPointerLeave = () => {
    const m = motion.current;
    if (m.pointer !== null) return;
    setHover(false);
    controls.setGaze(null);
    controls.setPointerSpeed(0);
    m.pointerSpeed = 0;
    m.lastPointer = null;
  };

  // Every frame: ease the scale, carry or throw, place the rig and project its hit box.
  const onFrame = useCallback(
    (rig: MascotRig, view: RootState) => {
      const m = motion.current;
      const p = latest.current;
      const bot = p.botHeight ?? DEFAULT_BOT_HEIGHT;
      const now = performance.now();
      const step = m.lastFrame === 0 ? 0 : Math.min(0.1, (now - m.lastFrame) / 1000);
      m.lastFrame = now;
      const goal = mascotScale(bot, p.height);
      m.scale = m.scale === 0 ? goal : easeScale(m.scale, goal, step, p.reducedMotion ?? false);
      const h = worldPerPixel(p.height);

      if (m.pointer?.carrying === true) {
        // Held still: the reported velocity dies away.
        if (now - m.pointer.lastMove > STILL_FOR_MS) {
          const decay = Math.exp(-8 * step);
          m.velocity = { x: m.velocity.x * decay, y: m.velocity.y * decay };
        }
        controls.setVelocity(m.velocity.x * h, -m.velocity.y * h);
        controls.wake(200);
      } else if (m.throwing !== null) {
        const done = stepThrow(m.throwing, step);
        m.offset = m.throwing.offset;
        controls.setVelocity(m.throwing.velocity.x * h, -m.throwing.velocity.y * h);
        if (done) {
          m.throwing = null;
          m.offset = { x: 0, y: 0 };
          controls.setVelocity(0, 0);
        }
        controls.wake(200);
      } else {
        controls.setVelocity(0, 0);
      }

      const [x, y, z] = mascotPosition(
        { width: p.width, height: p.height },
        p.home,
        m.offset,
        m.scale,
      );
      rig.root.position.set(x, y, z);
      rig.root.scale.setScalar(m.scale);
      rig.root.updateMatrixWorld(true);
      const stage = { width: p.width, height: p.height };
      report(regionAround(rig.hitBoxCorners(view.camera, stage), stage) ?? currentFallback(p));
    },
    [controls, report],
  );

  const shownActivity = activityShows(shownState, activity) ? activity : null;
  const side = Math.round(1.02 * botHeight);

  return (
    <div
      className="mascot-stage"
      role="button"
      tabIndex={0}
      aria-label={label ?? stageName(shownState, activity)}
      data-avatar-stage-renderer={renderer}
      data-avatar-stage-state={shownState}
      data-avatar-stage-activity={shownActivity ?? ""}
      data-avatar-stage-carrying={carrying ? "true" : "false"}
      style={{ position: "relative", width, height, touchAction: "none", outline: "none" }}
      onPointerMove={onPointerMove}
      onPointerDown={onPointerDown}
      onPointerUp={onPointerUp}
      onPointerCancel={() => endCarry(false)}
      onLostPointerCapture={() => endCarry(false)}
      onPointerLeave={onPointerLeave}
      onContextMenu={(event) => event.preventDefault()}
      onKeyDown={(event) => {
        if (event.key === "Enter" || event.key === " ") {
          event.preventDefault();
          activate();
        }
      }}
    >
      {renderer !== "3d" ? (
        <StillPicture
          size={side}
          left={Math.round(home.x - side / 2)}
          top={Math.round(home.y - side / 2)}
        />
      ) : null}
      {mounted ? (
        <div style={{ position: "absolute", inset: 0, visibility: still ? "hidden" : "visible" }}>
          <Suspense fallback={null}>
            <ThreeView
              key={drawing.software ? "software" : "hardware"}
              camera={{ fov: STAGE_CAMERA.fov, distance: STAGE_CAMERA.distance }}
              antialias={drawing.antialias}
              dpr={drawing.dpr}
              maxFrameRate={drawing.maxFrameRate}
              measureFrames={drawing.measure}
              entrance={rest.judgement === firstJudgement}
              state={shownState}
              activity={activity}
              reducedMotion={reducedMotion}
              paused={paused || still}
              controls={controls}
              onFrame={onFrame}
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

function currentFallback(p: MascotStageProps): Region {
  return fallbackRegion(p.home, p.botHeight ?? DEFAULT_BOT_HEIGHT, {
    width: p.width,
    height: p.height,
  });
}
