// Keeping the end of the conversation in view while the student is there, and leaving the
// scroll position alone once they scroll up to read.
import { type RefObject, useEffect, useRef } from "react";

export const STICK_DISTANCE = 140;

/** The nearest ancestor that scrolls vertically and has more content than room. */
export function scrollContainer(element: Element): Element {
  for (let node = element.parentElement; node !== null; node = node.parentElement) {
    const overflow = getComputedStyle(node).overflowY;
    if ((overflow === "auto" || overflow === "scroll") && node.scrollHeight > node.clientHeight)
      return node;
  }
  return document.scrollingElement ?? document.documentElement;
}

export function distanceFromBottom(container: Element): number {
  return container.scrollHeight - container.scrollTop - container.clientHeight;
}

/**
 * Sticks to the bottom from the start and whenever `resetKey` changes; scrolls the end into view
 * when `changeKey` changes while sticking.
 */
export function useStickyScroll(
  end: RefObject<Element | null>,
  resetKey: string,
  changeKey: string,
): void {
  const sticking = useRef(true);
  const lastTop = useRef(0);

  useEffect(() => {
    sticking.current = true;
  }, [resetKey]);

  useEffect(() => {
    const onScroll = () => {
      if (end.current === null) return;
      const container = scrollContainer(end.current);
      const top = container.scrollTop;
      if (distanceFromBottom(container) < STICK_DISTANCE) sticking.current = true;
      // Growing content moves the bottom away without the student doing anything; only a
      // scroll upwards leaves the end.
      else if (top < lastTop.current) sticking.current = false;
      lastTop.current = top;
    };
    document.addEventListener("scroll", onScroll, { capture: true, passive: true });
    return () => document.removeEventListener("scroll", onScroll, { capture: true });
  }, [end]);

  useEffect(() => {
    if (!sticking.current || end.current === null) return;
    const reduced = window.matchMedia?.("(prefers-reduced-motion: reduce)").matches ?? false;
    end.current.scrollIntoView?.({ block: "end", behavior: reduced ? "auto" : "smooth" });
    lastTop.current = scrollContainer(end.current).scrollTop;
  }, [end, resetKey, changeKey]);
}
