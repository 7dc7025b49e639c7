// Errors of the import: a message the student reads, and the abort that stops an import.
import { localized, type LocalizedText } from "../../i18n/language";

/** A refusal or failure whose message is shown to the student as it is. */
export class ImportError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "ImportError";
  }
}

/** Throws the text of the interface language as an `ImportError`. */
export function fail(text: LocalizedText): never {
  throw new ImportError(localized(text));
}

export const ABORT_MESSAGE = "Document operation aborted";

export function abortError(message = ABORT_MESSAGE): DOMException {
  return new DOMException(message, "AbortError");
}

export function isAbortError(error: unknown): boolean {
  return error instanceof Error || error instanceof DOMException
    ? (error as { name: string }).name === "AbortError"
    : false;
}

/** Ends the caller's step when its signal has fired. */
export function throwIfAborted(signal: AbortSignal | undefined): void {
  if (signal?.aborted) throw abortError();
}
