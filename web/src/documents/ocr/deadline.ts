// A time limit and the caller's signal joined into one inner signal; every awaited step races
// against it, so a stuck render or engine never holds the caller past the limit.
import { ocrCanceled, ocrError } from "./errors";
import { OCR_MESSAGES } from "./messages";

export interface Deadline {
  readonly signal: AbortSignal;
  /** The step's result, or the signal's reason as soon as it fires first. */
  race<T>(step: Promise<T>): Promise<T>;
  /** Removes the timer and the listener; call in every case. */
  dispose(): void;
}

/** The caller's reason, unless it is only the browser's default abort reason. */
export function abortReason(signal: AbortSignal): unknown {
  const reason: unknown = signal.reason;
  // Tagged, not `instanceof`: the default reason may come from another realm.
  const isDefault =
    reason === undefined ||
    (Object.prototype.toString.call(reason) === "[object DOMException]" &&
      (reason as DOMException).name === "AbortError");
  return isDefault ? ocrCanceled() : reason;
}

export function startDeadline(
  limitMs: number | undefined,
  defaultMs: number,
  outer?: AbortSignal,
): Deadline {
  if (
    limitMs !== undefined &&
    !(Number.isFinite(limitMs) && limitMs >= 1 && limitMs <= defaultMs)
  ) {
    throw ocrError(OCR_MESSAGES.invalidTimeLimit);
  }
  const controller = new AbortController();
  const onOuterAbort = () => controller.abort(abortReason(outer!));
  if (outer?.aborted) onOuterAbort();
  else outer?.addEventListener("abort", onOuterAbort, { once: true });
  const timer = setTimeout(
    () => controller.abort(ocrError(OCR_MESSAGES.timedOut)),
    limitMs ?? defaultMs,
  );

  const fired = new Promise<never>((_, reject) => {
    const fire = () => reject(controller.signal.reason);
    if (controller.signal.aborted) fire();
    else controller.signal.addEventListener("abort", fire, { once: true });
  });
  // Nobody may await `fired` alone; keep an unobserved rejection quiet.
  fired.catch(() => undefined);

  return {
    signal: controller.signal,
    race: (step) => Promise.race([step, fired]),
    dispose: () => {
      clearTimeout(timer);
      outer?.removeEventListener("abort", onOuterAbort);
    },
  };
}
