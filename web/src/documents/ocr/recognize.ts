// Recognising pictures and scanned PDF pages, one at a time, each with its own engine worker.
import { startDeadline } from "./deadline";
import { runEngine } from "./engine";
import { OcrError, ocrError } from "./errors";
import { pictureRecognitionSize } from "./geometry";
import { OCR_LIMITS, PAGES_PER_PASS } from "./limits";
import { OCR_MESSAGES } from "./messages";
import { decodePicture } from "./picture";
import { canvasToPng, renderPdfPage, type RenderedPage, type StepOptions } from "./render";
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
    const { text, confidence } = await runEngine({
      png: picture.image,
      race: deadline.race,
      onProgress: (phase, progress) => options.onProgress?.({ phase, progress }),
    });
    return buildOcrPageResult(sourceId, picture.pageNumber, text, confidence);
  } catch (error) {
    if (deadline.signal.aborted) throw deadline.signal.reason;
    if (error instanceof OcrError) throw error;
    throw ocrError(OCR_MESSAGES.failed);
  } finally {
    deadline.dispose();
  }
}

export async function recognizeImage(
  bytes: Uint8Array,
  sourceId: string,
  options: StepOptions = {},
): Promise<OcrPageResult> {
  const picture = await decodePicture(bytes);
  const canvas = document.createElement("canvas");
  try {
    const size = pictureRecognitionSize(picture.width, picture.height);
    canvas.width = size.width;
    canvas.height = size.height;
    const context = canvas.getContext("2d", { alpha: false });
    if (context === null) throw ocrError(OCR_MESSAGES.noRecognition);
    context.fillStyle = "#ffffff";
    context.fillRect(0, 0, size.width, size.height);
    context.drawImage(picture, 0, 0, size.width, size.height);
    const blob = await canvasToPng(canvas);
    if (blob === null) throw ocrError(OCR_MESSAGES.imageNotPrepared);
    const image = new Uint8Array(await blob.arrayBuffer());
    canvas.width = 0;
    canvas.height = 0;
    return await recognizePage(
      { image, width: size.width, height: size.height, pageNumber: 1 },
      sourceId,
      options,
    );
  } finally {
    canvas.width = 0;
    canvas.height = 0;
    picture.close();
  }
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
