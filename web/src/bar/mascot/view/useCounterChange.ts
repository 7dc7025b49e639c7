import { useEffect, useLayoutEffect, useRef } from "react";

/** Calls `action` whenever `counter` changes after the first render. */
export function useCounterChange(counter: number | string | undefined, action: () => void): void {
  const seen = useRef(counter);
  const latest = useRef(action);
  useLayoutEffect(() => {
    latest.current = action;
  });
  useEffect(() => {
    if (seen.current === counter) return;
    seen.current = counter;
    latest.current();
  }, [counter]);
}

/** Calls the scene's `gesture` for every change of its counter, then `stir` so it is drawn. */
export function useGestureCounter(
  counter: number | string | undefined,
  gesture: () => void,
  stir: () => void,
): void {
  useCounterChange(counter, () => {
    gesture();
    stir();
  });
}
