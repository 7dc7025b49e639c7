// Whether the window is short, as at 200 % on a 1024-pixel-high screen: the pages then draw the
// mascot smaller, so that the introduction fits whole and the ask field shows on the first screen.
import { useSyncExternalStore } from "react";

export const SHORT_WINDOW_QUERY = "(max-height: 600px)";

function query(): MediaQueryList | undefined {
  return typeof matchMedia === "function" ? matchMedia(SHORT_WINDOW_QUERY) : undefined;
}

function subscribe(changed: () => void): () => void {
  const list = query();
  list?.addEventListener("change", changed);
  return () => list?.removeEventListener("change", changed);
}

export function useShortWindow(): boolean {
  return useSyncExternalStore(subscribe, () => query()?.matches ?? false);
}

/** The mascot's size: as designed, or smaller in a short window. */
export function mascotSize(size: number, short: boolean): number {
  return short ? Math.round(size * 0.55) : size;
}
