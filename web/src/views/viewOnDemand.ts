// A view whose code is loaded on its own, on first use, and shown once it is there. Not a React
// lazy component: a Suspense boundary that showed its fallback holds the view it then reveals
// back by up to 300 ms, and a window's first view, or a layer the student opened, should appear
// the moment its code has run.
import { createElement, useEffect, useState, type ComponentType, type ReactElement } from "react";

export type ViewLoader<P> = () => Promise<ComponentType<P>>;

type Loading<P> =
  | { state: "loading"; done: Promise<void> }
  | { state: "loaded"; view: ComponentType<P> }
  | { state: "failed"; failure: unknown };

/** One view's code: loaded once, on first use, and shared by every component that asks. */
export class ViewOnDemand<P extends object = Record<string, never>> {
  private loading: Loading<P> | undefined;

  constructor(private readonly load: ViewLoader<P>) {}

  /** Starts loading the code, once; what it holds now. */
  begin(): Loading<P> {
    if (this.loading === undefined) {
      const done = this.load().then(
        (view) => {
          this.loading = { state: "loaded", view };
        },
        (failure: unknown) => {
          this.loading = { state: "failed", failure };
        },
      );
      this.loading = { state: "loading", done };
    }
    return this.loading;
  }
}

/**
 * The view with `props` once its code has loaded, nothing until then. A failed load is thrown
 * while rendering, so the error view around the application says so.
 */
export function useViewOnDemand<P extends object>(
  view: ViewOnDemand<P>,
  props: P,
): ReactElement | null {
  const loading = view.begin();
  const [, setLoaded] = useState(0);
  useEffect(() => {
    if (loading.state !== "loading") return;
    let current = true;
    void loading.done.then(() => {
      if (current) setLoaded((count) => count + 1);
    });
    return () => {
      current = false;
    };
  }, [loading]);
  if (loading.state === "failed") throw loading.failure;
  return loading.state === "loaded" ? createElement(loading.view, props) : null;
}
