// The bar's sizes: the island's shapes and the one interactive rectangle the native side lets
// the pointer through outside of, with and without a camera notch. CSS pixels of the page,
// which are the bar window's logical points.

export type Notch = { width: number; height: number };
export type Region = { x: number; y: number; width: number; height: number };
export type IslandShape = { width: number; height: number; radius: number };

export const WIDGET_WIDTH = 320;
export const WIDGET_HEIGHT = 220;
export const CLIP_WIDTH = 400;
export const CLIP_HEIGHT = 260;

/** A notch the island can hang under; anything else means the bar has none. */
export function acceptNotch(value: unknown): Notch | undefined {
  if (typeof value !== "object" || value === null) return undefined;
  const { width, height } = value as Record<string, unknown>;
  if (typeof width !== "number" || typeof height !== "number") return undefined;
  // These bounds keep the collapsed region inside the 320-point bar.
  if (!(width >= 40 && width <= 232 && height >= 16 && height <= 44)) return undefined;
  return { width, height };
}

export function compactShape(notch: Notch | undefined): IslandShape {
  if (notch === undefined) return { width: 200, height: 28, radius: 14 };
  return {
    width: notch.width + 72,
    height: notch.height,
    radius: Math.min(12, notch.height / 2),
  };
}

export function expandedShape(notch: Notch | undefined): IslandShape {
  return { width: 300, height: 210 + (notch?.height ?? 0), radius: 24 };
}

export function islandRegion(expanded: boolean, notch: Notch | undefined): Region {
  if (expanded) return { x: 2, y: 0, width: 316, height: 216 + (notch?.height ?? 0) };
  if (notch === undefined) return { x: 52, y: 0, width: 216, height: 28 };
  const compact = notch.width + 72;
  return { x: (WIDGET_WIDTH - compact) / 2 - 8, y: 0, width: compact + 16, height: notch.height };
}

/** Drops unusable rectangles and clips the rest to the canvas; empty ones go too. */
export function clipHitRegions(regions: readonly Region[]): Region[] {
  const clipped: Region[] = [];
  for (const region of regions) {
    const { x, y, width, height } = region;
    if (![x, y, width, height].every(Number.isFinite) || width <= 0 || height <= 0) continue;
    const left = Math.max(0, x);
    const top = Math.max(0, y);
    const right = Math.min(CLIP_WIDTH, x + width);
    const bottom = Math.min(CLIP_HEIGHT, y + height);
    if (right <= left || bottom <= top) continue;
    clipped.push({ x: left, y: top, width: right - left, height: bottom - top });
  }
  return clipped;
}
