// The error a run ends with when the student stops it.
import { localized } from "../../i18n/language";

export function abortError(): DOMException {
  return new DOMException(localized({ de: "Abgebrochen.", en: "Canceled." }), "AbortError");
}

export function isAbortError(failure: unknown): boolean {
  return (
    typeof failure === "object" &&
    failure !== null &&
    (failure as { name?: unknown }).name === "AbortError"
  );
}
