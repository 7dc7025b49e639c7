// Which way up a photo is read. A photo taken upside down carries no mark of it when it has no
// orientation tag, and the engine then reads mirrored nonsense with a low confidence. Such a
// poor reading is tried once more with the picture turned over, and the better one is kept;
// a good first reading (every straight photo) costs no second pass.
import { LOW_CONFIDENCE, type OcrPageResult } from "./result";

type Reading = Pick<OcrPageResult, "text" | "confidence">;

/** Whether a reading is poor enough to try the picture the other way up. */
export function worthReadingTurned(first: Reading): boolean {
  return first.text !== "" && first.confidence < LOW_CONFIDENCE;
}

/** How much text a reading holds, weighted by how sure the engine is of it. */
function weight(reading: Reading): number {
  const letters = reading.text.match(/[\p{L}\p{N}]/gu)?.length ?? 0;
  return letters * reading.confidence;
}

/**
 * The better of the two readings: the turned one only when it holds more surely read text, so
 * a short fragment read with confidence does not replace a whole page read with less.
 */
export function betterReading<R extends Reading>(first: R, turned: R): R {
  return weight(turned) > weight(first) ? turned : first;
}
