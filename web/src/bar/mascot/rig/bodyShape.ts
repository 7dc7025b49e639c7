// The plush body: seven ellipsoids blended with a smooth minimum. The surface mesh is a sphere
// whose vertices are pushed along their direction onto the blended surface; the vertex data is
// built once per segment count and shared by every mascot.

interface Ellipsoid {
  centre: readonly [number, number, number];
  radii: readonly [number, number, number];
}

const lump = (x: number, y: number, z: number, r: number): Ellipsoid => ({
  centre: [x, y, z],
  radii: [r, r, 0.95 * r],
});

export const BODY_PARTS: readonly Ellipsoid[] = [
  { centre: [0, -0.04, 0.03], radii: [0.64, 0.55, 0.6] },
  lump(0.2, 0.38, -0.02, 0.42),
  lump(-0.41, 0.28, -0.02, 0.34),
  lump(0.64, 0, -0.02, 0.33),
  lump(0.4, -0.42, 0, 0.33),
  lump(-0.17, -0.46, 0, 0.36),
  lump(-0.66, -0.13, -0.02, 0.32),
];

const BLEND = 0.2;

function ellipsoidDistance(px: number, py: number, pz: number, part: Ellipsoid): number {
  const [cx, cy, cz] = part.centre;
  const [rx, ry, rz] = part.radii;
  const x = px - cx;
  const y = py - cy;
  const z = pz - cz;
  // Plain square roots: Math.hypot guards against overflow these sizes never reach, and costs
  // several times as much in the mesh build, which runs on the page's main thread.
  const ax = x / rx;
  const ay = y / ry;
  const az = z / rz;
  const bx = ax / rx;
  const by = ay / ry;
  const bz = az / rz;
  const k0 = Math.sqrt(ax * ax + ay * ay + az * az);
  const k1 = Math.sqrt(bx * bx + by * by + bz * bz);
  return k1 === 0 ? -Math.min(rx, ry, rz) : (k0 * (k0 - 1)) / k1;
}

function smoothMin(a: number, b: number, k: number): number {
  const h = Math.max(k - Math.abs(a - b), 0) / k;
  return Math.min(a, b) - h * h * k * 0.25;
}

/** Signed distance to the blended body (negative inside). */
export function bodyDistance(x: number, y: number, z: number): number {
  let d = ellipsoidDistance(x, y, z, BODY_PARTS[0]!);
  for (let i = 1; i < BODY_PARTS.length; i++) {
    d = smoothMin(d, ellipsoidDistance(x, y, z, BODY_PARTS[i]!), BLEND);
  }
  return d;
}

/** The distance from the origin to the surface along a unit direction. */
export function surfaceRadius(dx: number, dy: number, dz: number): number {
  let inside = 0;
  let outside = 2;
  for (let i = 0; i < 28; i++) {
    const mid = (inside + outside) / 2;
    if (bodyDistance(dx * mid, dy * mid, dz * mid) < 0) inside = mid;
    else outside = mid;
  }
  return (inside + outside) / 2;
}

/** The front of the body at (x, y): the largest z on the surface, or null outside it. */
export function frontDepth(x: number, y: number): number | null {
  if (bodyDistance(x, y, 0.1) > 0) return null;
  let inside = 0.1;
  let outside = 1.5;
  for (let i = 0; i < 24; i++) {
    const mid = (inside + outside) / 2;
    if (bodyDistance(x, y, mid) < 0) inside = mid;
    else outside = mid;
  }
  return (inside + outside) / 2;
}

export interface BodySurface {
  positions: Float32Array;
  /** Half width, half height and front depth of the body: the hit box is sized from them. */
  halfWidth: number;
  halfHeight: number;
  frontDepth: number;
  centreY: number;
}

const cache = new Map<string, BodySurface>();

/**
 * The positions of a `widthSegments` × `heightSegments` sphere (in three's SphereGeometry
 * vertex order) moved onto the body surface.
 */
export function bodySurface(widthSegments: number, heightSegments: number): BodySurface {
  const key = surfaceKey(widthSegments, heightSegments);
  const cached = cache.get(key);
  if (cached !== undefined) return cached;
  const rows = surfaceRows(widthSegments, heightSegments);
  let row = rows.next();
  while (row.done !== true) row = rows.next();
  cache.set(key, row.value);
  return row.value;
}

/**
 * Builds the surface of `bodySurface` into its cache a slice at a time, awaiting `pause` between
 * slices of about `sliceMs`; false when `pause` answered that the work is no longer wanted.
 */
export async function prepareBodySurface(
  widthSegments: number,
  heightSegments: number,
  pause: () => Promise<boolean>,
  sliceMs = 12,
): Promise<boolean> {
  const key = surfaceKey(widthSegments, heightSegments);
  if (cache.has(key)) return true;
  const rows = surfaceRows(widthSegments, heightSegments);
  let sliceStart = performance.now();
  for (let row = rows.next(); ; row = rows.next()) {
    if (row.done === true) {
      cache.set(key, row.value);
      return true;
    }
    if (performance.now() - sliceStart < sliceMs) continue;
    if (!(await pause())) return false;
    sliceStart = performance.now();
  }
}

function surfaceKey(widthSegments: number, heightSegments: number): string {
  return `plush:${widthSegments}x${heightSegments}`;
}

/** The surface, one row of vertices per step. */
function* surfaceRows(widthSegments: number, heightSegments: number): Generator<void, BodySurface> {
  const positions = new Float32Array((widthSegments + 1) * (heightSegments + 1) * 3);
  let minX = Infinity;
  let maxX = -Infinity;
  let minY = Infinity;
  let maxY = -Infinity;
  let maxZ = -Infinity;
  let i = 0;
  for (let iy = 0; iy <= heightSegments; iy++) {
    const v = iy / heightSegments;
    for (let ix = 0; ix <= widthSegments; ix++) {
      const u = ix / widthSegments;
      // The same parametrisation as SphereGeometry with its default angles.
      const dx = -Math.cos(u * Math.PI * 2) * Math.sin(v * Math.PI);
      const dy = Math.cos(v * Math.PI);
      const dz = Math.sin(u * Math.PI * 2) * Math.sin(v * Math.PI);
      const r = surfaceRadius(dx, dy, dz);
      const x = dx * r;
      const y = dy * r;
      const z = dz * r;
      positions[i++] = x;
      positions[i++] = y;
      positions[i++] = z;
      minX = Math.min(minX, x);
      maxX = Math.max(maxX, x);
      minY = Math.min(minY, y);
      maxY = Math.max(maxY, y);
      maxZ = Math.max(maxZ, z);
    }
    yield;
  }
  return {
    positions,
    halfWidth: (maxX - minX) / 2,
    halfHeight: (maxY - minY) / 2,
    frontDepth: maxZ,
    centreY: (maxY + minY) / 2,
  };
}
