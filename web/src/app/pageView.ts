// The code of a window's page, loaded on its own and shown once it is there. Not a React lazy
// component: a Suspense boundary that showed its fallback holds the page it then reveals back
// by up to 300 ms, and a window's first view should appear the moment its code has run.
import { createElement, useEffect, useState, type ComponentType, type ReactElement } from "react";

export type PageLoader = () => Promise<ComponentType>;

type Loading =
  | { state: "loading"; done: Promise<void> }
  | { state: "loaded"; view: ComponentType }
  | { state: "failed"; failure: unknown };

/** One page's code: loaded once, on first use, and shared by every component that asks. */
export class PageView {
  private loading: Loading | undefined;

  constructor(private readonly load: PageLoader) {}

  /** Starts loading the code, once; what it holds now. */
  begin(): Loading {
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
 * The page once its code has loaded, nothing until then. A failed load is thrown while
 * rendering, so the error view around the application says so.
 */
export function usePageView(page: PageView): ReactElement | null {
  const loading = page.begin();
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
  return loading.state === "loaded" ? createElement(loading.view) : null;
}
