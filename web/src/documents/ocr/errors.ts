// The error kinds of text recognition: `OcrError` carries the student's message; cancellation
// is a separate error named "AbortError".
import { localized, type LocalizedText } from "../../i18n/language";
import { OCR_MESSAGES } from "./messages";

export class OcrError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "OcrError";
  }
}

/** A picture no decoder can read, or one declaring a size too large to hold. */
export class UnreadablePictureError extends OcrError {
  constructor() {
    super(localized(OCR_MESSAGES.invalidImage));
    this.name = "UnreadablePictureError";
  }
}

/** Known by name: the recognition module is loaded apart from the code that asks. */
export function isUnreadablePicture(error: unknown): boolean {
  return (error as { name?: unknown } | null)?.name === "UnreadablePictureError";
}

export function ocrError(text: LocalizedText): OcrError {
  return new OcrError(localized(text));
}

export function ocrCanceled(): Error {
  const error = new Error(localized(OCR_MESSAGES.canceled));
  error.name = "AbortError";
  return error;
}
