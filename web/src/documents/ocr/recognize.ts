// Recognising pictures and scanned PDF pages, one at a time. A picture may be read more than
// once (the page found on a desk, the whole picture, its small print enlarged, turned over);
// which reading is kept is decided by what each one read, never by the way it was made.
import { readMeasure, textMissed, wordBoxesOfTsv, wordRead, type WordBox } from "./coverage";
import { startDeadline } from "./deadline";
import { runEngine } from "./engine";
import { OcrError, ocrError } from "./errors";
import { OCR_LIMITS, PAGES_PER_PASS } from "./limits";
import { OCR_MESSAGES } from "./messages";
import { betterReading, worthReadingTurned } from "./orientation";
import { engineParameters } from "./parameters";
import { prepareForRecognition } from "./picture";
import type { PreparedPicture, RecognitionRequest } from "./pictureWork";
import { renderPdfPage, type PictureOrigin, type RenderedPage, type StepOptions } from "./render";
import { buildOcrPageResult, checkOcrTarget, type OcrPageResult } from "./result";

/**
 * The engine failed, not the page: it crashed, ran out of memory, did not start or did not
 * answer in time. Told to the student as such; a crash is tried once more.
 */
class EngineFailure extends OcrError {
  constructor(
    origin: PictureOrigin,
    readonly worthRetrying: boolean,
  ) {
    super(notReadNow(origin).message);
  }
}

function notReadNow(origin: PictureOrigin): OcrError {
  return ocrError(
    origin === "pdf-page" ? OCR_MESSAGES.pageNotReadNow : OCR_MESSAGES.pictureNotReadNow,
  );
}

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

/** One reading of one drawing of a picture, with what is needed to compare it with others. */
interface Reading {
  result: OcrPageResult;
  /** The words read surely; undefined where the engine gave no words (nothing to count). */
  words?: WordBox[];
  view?: PreparedPicture["view"];
  enlarged: number;
  processed: boolean;
}

type PictureToRead = RenderedPage & Partial<Pick<PreparedPicture, "view" | "enlarged">>;

async function readOnce(
  picture: PictureToRead & { processed?: boolean },
  sourceId: string,
  options: StepOptions,
  fresh = false,
): Promise<Reading> {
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
      words: picture.origin === "picture",
      fresh,
      onProgress: (phase, progress) => options.onProgress?.({ phase, progress }),
    });
    const words = typeof tsv === "string" ? wordBoxesOfTsv(tsv) : undefined;
    const missed =
      picture.ink !== undefined && words !== undefined
        ? textMissed(readMeasure(picture.ink, words))
        : false;
    return {
      result: buildOcrPageResult(sourceId, picture.pageNumber, text, confidence, missed),
      ...(words === undefined ? {} : { words }),
      view: picture.view,
      enlarged: picture.enlarged ?? 1,
      processed: picture.processed ?? false,
    };
  } catch (error) {
    if (options.signal?.aborted) throw deadline.signal.reason;
    // The time limit ran out: the engine did not answer, whatever the page.
    if (deadline.signal.aborted) throw new EngineFailure(picture.origin, false);
    if (error instanceof OcrError) throw error;
    throw new EngineFailure(picture.origin, true);
  } finally {
    deadline.dispose();
  }
}

/** Runs a reading; one the engine broke down in is tried once more, then told as the engine's. */
async function withOneRetry<T>(read: () => Promise<T>): Promise<T> {
  try {
    return await read();
  } catch (error) {
    if (!(error instanceof EngineFailure) || !error.worthRetrying) throw error;
  }
  try {
    return await read();
  } catch (error) {
    if (error instanceof EngineFailure) throw new OcrError(error.message);
    throw error;
  }
}

export async function recognizePage(
  picture: RenderedPage,
  sourceId: string,
  options: StepOptions = {},
): Promise<OcrPageResult> {
  return (await withOneRetry(() => readOnce(picture, sourceId, options))).result;
}

/** Words read surely and of some length (or a number): what a reading is judged by. */
function wordsRead(reading: Reading): number | undefined {
  return reading.words?.filter(
    (word) =>
      wordRead(word) &&
      word.confidence >= 60 &&
      (/\p{N}/u.test(word.text) || word.text.length >= 2),
  ).length;
}

/**
 * The better of two readings of the same picture: the one with more words read surely, the
 * surer one when they read as many. Where the engine gave no words, by how much surely read text
 * each holds.
 */
function better(first: Reading, second: Reading): Reading {
  const a = wordsRead(first);
  const b = wordsRead(second);
  if (a === undefined || b === undefined || a === b) {
    return betterReading(first.result, second.result) === first.result ? first : second;
  }
  return b > a ? second : first;
}

/** A reading that no other drawing of the picture would better: sure, and nothing left unread. */
function clearlyGood(reading: Reading): boolean {
  const { result } = reading;
  if (result.text === "" || result.confidence < 85) return false;
  if (result.warnings.some((warning) => isPartlyRead(warning))) return false;
  const words = reading.words?.filter((word) => /[\p{L}\p{N}]/u.test(word.text)).length;
  const sure = wordsRead(reading);
  return words === undefined || sure === undefined || sure >= 0.85 * words;
}

function isPartlyRead(warning: string): boolean {
  return warning === OCR_MESSAGES.partlyRead.de || warning === OCR_MESSAGES.partlyRead.en;
}

/** Word boxes lower than this (pixels) hold print too small for the engine to read well. */
const SMALL_WORDS = 22;
/** The height small print is enlarged to. */
const GOOD_WORDS = 32;
/** Enlarged at most this much beyond the picture's own size. */
const MOST_ENLARGED = 2;

/** How much to enlarge the picture of a reading whose print is small; undefined: not worth it. */
function enlargement(reading: Reading): number | undefined {
  const heights = (reading.words ?? [])
    .filter((word) => word.confidence >= 30 && /\p{L}{2}/u.test(word.text))
    .map((word) => word.height)
    .sort((a, b) => a - b);
  if (heights.length < 3) return undefined;
  const median = heights[Math.floor(heights.length / 2)]!;
  if (median >= SMALL_WORDS) return undefined;
  const enlarge = Math.min(MOST_ENLARGED, (reading.enlarged * GOOD_WORDS) / median);
  return enlarge >= reading.enlarged * 1.2 ? enlarge : undefined;
}

/** Readings of one picture at most, the one turned over included. */
const MOST_READINGS = 3;

/**
 * A picture's text: decoded, scaled and prepared in the picture worker, then recognised. The
 * page found on a desk is read first, else the whole picture; where that reading is not clearly
 * good, the whole picture (or the whole picture as it came) is read too, small print once more
 * enlarged, and a poor reading once more upside down. The reading that read the most is kept.
 */
export async function recognizeImage(
  bytes: Uint8Array,
  sourceId: string,
  options: StepOptions = {},
): Promise<OcrPageResult> {
  let readings = 0;
  const read = (request: RecognitionRequest) =>
    withOneRetry(async () => {
      const picture = await prepareForRecognition(
        bytes,
        options.signal,
        request.upsideDown === true,
        request,
      );
      const first = readings === 0;
      return readOnce({ ...picture, pageNumber: 1, origin: "picture" }, sourceId, options, first);
    }).finally(() => {
      readings += 1;
    });

  let best = await read({});
  if (!clearlyGood(best) && best.view === "page") best = better(best, await read({ whole: true }));
  // A poor reading may be of a photo taken upside down: that is tried before anything else.
  if (worthReadingTurned(best.result)) {
    const turned = await read({
      whole: best.view !== "page",
      enlarge: best.enlarged,
      upsideDown: true,
    });
    if (betterReading(best.result, turned.result) === turned.result) best = turned;
  }
  if (!clearlyGood(best) && best.view !== "page" && best.processed && readings < MOST_READINGS) {
    // Straightened, inverted or evened out: the picture as it came may still read more.
    best = better(best, await read({ whole: true, plain: true }));
  }
  const enlarge = enlargement(best);
  if (enlarge !== undefined && readings < MOST_READINGS) {
    best = better(
      best,
      await read({ whole: best.view !== "page", plain: best.processed === false, enlarge }),
    );
  }
  return best.result;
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
