// One recognised page or picture as the rest of the page reads it.
import { localized } from "../../i18n/language";
import { ocrError } from "./errors";
import { OCR_LIMITS } from "./limits";
import { OCR_MESSAGES } from "./messages";

export interface OcrPageResult {
  sourceId: string;
  pageNumber: number;
  text: string;
  confidence: number;
  method: "local-ocr";
  languages: ["deu", "eng"];
  uncertain: true;
  warnings: string[];
}

/** Below this mean confidence a reading is unsure, and its warning says so. */
export const LOW_CONFIDENCE = 80;
const LONGEST_SOURCE_ID = 256;

/**
 * Whether a warning is one that an unsure reading carries (read below `LOW_CONFIDENCE`, or
 * missing much of the picture), in either language.
 */
export function isUnsureWarning(text: string): boolean {
  return [OCR_MESSAGES.lowConfidence, OCR_MESSAGES.partlyRead].some(
    (message) => text === message.de || text === message.en,
  );
}

export function checkOcrTarget(sourceId: string, pageNumber: number): void {
  const idValid = sourceId.length >= 1 && sourceId.length <= LONGEST_SOURCE_ID;
  const pageValid =
    Number.isInteger(pageNumber) && pageNumber >= 1 && pageNumber <= OCR_LIMITS.pages;
  if (!idValid || !pageValid) throw ocrError(OCR_MESSAGES.invalidSource);
}

export function buildOcrPageResult(
  sourceId: string,
  pageNumber: number,
  rawText: unknown,
  rawConfidence: unknown,
  /** Whether text on the picture was left unread, where that was measured. */
  missed = false,
): OcrPageResult {
  checkOcrTarget(sourceId, pageNumber);
  if (typeof rawText !== "string" || rawText.length > OCR_LIMITS.textCharacters) {
    throw ocrError(OCR_MESSAGES.textInvalid);
  }
  const text = rawText.replace(/\0/g, "").trim();
  const finite = typeof rawConfidence === "number" && Number.isFinite(rawConfidence);
  const confidence = text === "" || !finite ? 0 : Math.min(100, Math.max(0, rawConfidence));
  const warnings: string[] = [];
  if (text === "") warnings.push(localized(OCR_MESSAGES.noText));
  else if (confidence < LOW_CONFIDENCE) warnings.push(localized(OCR_MESSAGES.lowConfidence));
  else if (missed) warnings.push(localized(OCR_MESSAGES.partlyRead));
  // Where nothing was read, nothing can have been misread.
  if (text !== "") warnings.push(localized(OCR_MESSAGES.misreads));
  warnings.push(localized(OCR_MESSAGES.structures));
  return {
    sourceId,
    pageNumber,
    text,
    confidence,
    method: "local-ocr",
    languages: ["deu", "eng"],
    uncertain: true,
    warnings,
  };
}
