// Recognising pictures and scanned PDF pages, one at a time, each with its own engine worker.
import { readShare, wordBoxesOfTsv } from "./coverage";
import { startDeadline } from "./deadline";
import { runEngine } from "./engine";
import { OcrError, ocrError } from "./errors";
import { OCR_LIMITS, PAGES_PER_PASS } from "./limits";
import { OCR_MESSAGES } from "./messages";
import { betterReading, worthReadingTurned } from "./orientation";
import { engineParameters } from "./parameters";
import { prepareForRecognition } from "./picture";
import { renderPdfPage, type RenderedPage, type StepOptions } from "./render";
import { buildOcrPageResult, checkOcrTarget, type OcrPageResult } from "./result";

function checkPicture(picture: RenderedPage): void {
  const { image, width, height } = picture;
  const sideValid = (side: number) =>
    Number.isInteger(side) && side >= 1 && side <= OCR_LIMITS.dimension;
  if (
    image.length < 1 ||
    image.length > OCR_LIMITS.imageBytes ||
    !sideValid(width) ||
    !sideValid(height) ||
    width * height > OCR_LIMITS.pixels
  ) {
    throw ocrError(OCR_MESSAGES.invalidImage);
  }
}

export async function recognizePage(
  picture: RenderedPage,
  sourceId: string,
  options: StepOptions = {},
): Promise<OcrPageResult> {
  checkOcrTarget(sourceId, picture.pageNumber);
  checkPicture(picture);
  const deadline = startDeadline(
    options.timeoutMs,
    OCR_LIMITS.recognitionTimeoutMs,
    options.signal,
  );
  try {
    const { text, confidence, tsv } = await runEngine({
      png: picture.image,
      parameters: engineParameters(picture.origin),
      race: deadline.race,
      words: picture.ink !== undefined,
      onProgress: (phase, progress) => options.onProgress?.({ phase, progress }),
    });
    const share =
      picture.ink !== undefined && typeof tsv === "string"
        ? readShare(picture.ink, wordBoxesOfTsv(tsv))
        : undefined;
    return buildOcrPageResult(sourceId, picture.pageNumber, text, confidence, share);
  } catch (error) {
    if (deadline.signal.aborted) throw deadline.signal.reason;
    if (error instanceof OcrError) throw error;
    throw ocrError(OCR_MESSAGES.failed);
  } finally {
    deadline.dispose();
  }
}

/**
 * A picture's text: decoded, scaled and encoded in the picture worker, then recognised; a poor
 * reading is tried once more upside down, and the better one is kept.
 */
export async function recognizeImage(
  bytes: Uint8Array,
  sourceId: string,
  options: StepOptions = {},
): Promise<OcrPageResult> {
  const read = async (upsideDown: boolean) => {
    const picture = await prepareForRecognition(bytes, options.signal, upsideDown);
    return recognizePage({ ...picture, pageNumber: 1, origin: "picture" }, sourceId, options);
  };
  const first = await read(false);
  if (!worthReadingTurned(first)) return first;
  return betterReading(first, await read(true));
}

export async function recognizePdfPages(
  pdf: Uint8Array,
  pageNumbers: readonly number[],
  sourceId: string,
  onProgress?: (done: number, total: number) => void,
  signal?: AbortSignal,
): Promise<OcrPageResult[]> {
  const taken = pageNumbers.slice(0, PAGES_PER_PASS);
  const results: OcrPageResult[] = [];
  for (const [index, pageNumber] of taken.entries()) {
    onProgress?.(index, taken.length);
    const rendered = await renderPdfPage(pdf, pageNumber, { signal });
    results.push(await recognizePage(rendered, sourceId, { signal }));
  }
  onProgress?.(taken.length, taken.length);
  return results;
}
