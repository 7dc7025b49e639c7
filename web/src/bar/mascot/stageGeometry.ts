// The bar stage's arithmetic: pixels to world units, where the mascot stands, the hit region it
// reports, the gaze and the throw home. Pure, so it is tested without a canvas.

export interface Point {
  x: number;
  y: number;
}

export interface Region {
  x: number;
  y: number;
  width: number;
  height: number;
}

export const STAGE_CAMERA = { distance: 6, fov: 30, near: 0.1, far: 30 } as const;
export const RIG_HEIGHT = 2.6;
export const RIG_CENTRE = 1.22;
export const DEFAULT_BOT_HEIGHT = 126;

/** World units per stage pixel. */
export function worldPerPixel(stageHeight: number): number {
  return (
    (2 * STAGE_CAMERA.distance * Math.tan(((STAGE_CAMERA.fov / 2) * Math.PI) / 180)) /
    Math.max(1, stageHeight)
  );
}

export function mascotScale(botHeight: number, stageHeight: number): number {
  return (botHeight * worldPerPixel(stageHeight)) / RIG_HEIGHT;
}

/** Eases the scale toward its goal at 7 per second; at once under reduced motion or within 0.2 %. */
export function easeScale(
  current: number,
  goal: number,
  step: number,
  reducedMotion: boolean,
): number {
  if (reducedMotion || Math.abs(goal - current) <= Math.abs(goal) * 0.002) return goal;
  return current + (goal - current) * (1 - Math.exp(-7 * step));
}

export function mascotPosition(
  stage: { width: number; height: number },
  home: Point,
  offset: Point,
  scale: number,
): [number, number, number] {
  const h = worldPerPixel(stage.height);
  return [
    (home.x + offset.x - stage.width / 2) * h,
    (stage.height / 2 - (home.y + offset.y)) * h - RIG_CENTRE * scale,
    0,
  ];
}

/** Before the 3-D view draws, and while the still picture shows: a square around the home point. */
export function fallbackRegion(
  home: Point,
  botHeight: number,
  stage: { width: number; height: number },
): Region {
  const side = Math.round(1.02 * botHeight);
  return clampRegion(
    {
      x: Math.round(home.x - side / 2),
      y: Math.round(home.y - side / 2),
      width: side,
      height: side,
    },
    stage,
  );
}

const floorEven = (value: number) => 2 * Math.floor(value / 2);
const ceilEven = (value: number) => 2 * Math.ceil(value / 2);

/** The bounding box of projected points, grown by 6 px, rounded outward to even pixels and clamped. */
export function regionAround(
  points: readonly Point[],
  stage: { width: number; height: number },
): Region | null {
  if (points.length === 0) return null;
  let left = Infinity;
  let top = Infinity;
  let right = -Infinity;
  let bottom = -Infinity;
  for (const { x, y } of points) {
    if (!Number.isFinite(x) || !Number.isFinite(y)) return null;
    left = Math.min(left, x);
    top = Math.min(top, y);
    right = Math.max(right, x);
    bottom = Math.max(bottom, y);
  }
  const x0 = floorEven(left - 6);
  const y0 = floorEven(top - 6);
  const x1 = ceilEven(right + 6);
  const y1 = ceilEven(bottom + 6);
  return clampRegion({ x: x0, y: y0, width: x1 - x0, height: y1 - y0 }, stage);
}

function clampRegion(region: Region, stage: { width: number; height: number }): Region {
  const x0 = Math.max(0, Math.min(stage.width, region.x));
  const y0 = Math.max(0, Math.min(stage.height, region.y));
  const x1 = Math.max(x0, Math.min(stage.width, region.x + region.width));
  const y1 = Math.max(y0, Math.min(stage.height, region.y + region.height));
  return { x: x0, y: y0, width: x1 - x0, height: y1 - y0 };
}

export function sameRegion(a: Region | null, b: Region | null): boolean {
  if (a === null || b === null) return a === b;
  return a.x === b.x && a.y === b.y && a.width === b.width && a.height === b.height;
}

export function insideRegion(region: Region, point: Point): boolean {
  return (
    point.x >= region.x &&
    point.x < region.x + region.width &&
    point.y >= region.y &&
    point.y < region.y + region.height
  );
}

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

/** Where the stage mascot looks for a pointer at `pointer`. */
export function stageGaze(pointer: Point, home: Point, offset: Point, botHeight: number): Point {
  const cx = home.x + offset.x;
  const cy = home.y + offset.y;
  return {
    x: clamp((pointer.x - cx) / 110, -1, 1),
    y: clamp((cy - 0.18 * botHeight - pointer.y) / 80, -1, 1),
  };
}

/** Pointer speed in mascot heights per second, averaged half and half with the previous value. */
export function nextPointerSpeed(
  previous: number,
  distance: number,
  elapsedMs: number,
  botHeight: number,
): number {
  if (elapsedMs >= 200) return previous / 2;
  const speed = distance / (Math.max(8, elapsedMs) / 1000) / Math.max(24, botHeight);
  return (previous + speed) / 2;
}

/** Where the carried mascot may go: its offset from home stays inside the stage. */
export function clampCarryOffset(
  offset: Point,
  home: Point,
  stage: { width: number; height: number },
  botHeight: number,
): Point {
  return {
    x: clamp(offset.x, -home.x + 0.35 * botHeight, stage.width - home.x - 0.35 * botHeight),
    y: clamp(offset.y, -home.y + 0.45 * botHeight, stage.height - home.y - 0.3 * botHeight),
  };
}

export interface Throw {
  offset: Point;
  velocity: Point;
}

/**
 * One step of the spring home after a throw (acceleration −34 × offset − 9 × velocity, in steps
 * of at most 0.05 s). Returns true once the mascot has snapped home.
 */
export function stepThrow(state: Throw, seconds: number): boolean {
  let left = Math.max(0, seconds);
  while (left > 0) {
    const dt = Math.min(0.05, left);
    left -= dt;
    for (const axis of ["x", "y"] as const) {
      const accel = -34 * state.offset[axis] - 9 * state.velocity[axis];
      state.velocity[axis] += accel * dt;
      state.offset[axis] += state.velocity[axis] * dt;
    }
  }
  const home =
    Math.abs(state.offset.x) < 0.3 &&
    Math.abs(state.offset.y) < 0.3 &&
    Math.abs(state.velocity.x) < 3 &&
    Math.abs(state.velocity.y) < 3;
  if (home) {
    state.offset.x = state.offset.y = 0;
    state.velocity.x = state.velocity.y = 0;
  }
  return home;
}
