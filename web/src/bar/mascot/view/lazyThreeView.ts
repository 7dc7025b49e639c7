// The 3-D view's code (three.js and the rig) is large; it is fetched only once the page has
// painted its first frame, so the first view does not wait for it. The still picture shows
// until the 3-D view has drawn.
import { lazy } from "react";

let painted: Promise<void> | undefined;

/** Settles after the page's next frame has been painted (once per page). */
export function afterFirstPaint(): Promise<void> {
  painted ??= new Promise((resolve) => {
    requestAnimationFrame(() => setTimeout(resolve, 0));
  });
  return painted;
}

export const ThreeView = lazy(() => afterFirstPaint().then(() => import("./ThreeView")));
