// Long texts (the stored workspace reaches tens of megabytes) turned into UTF-8 bytes in
// slices, giving the page its turn between them: in one step the encoding alone holds the
// page's main thread for several hundred milliseconds.

/** UTF-16 units per slice: a few milliseconds of work each. */
export const TEXT_SLICE_UNITS = 1 << 20;

/** Gives the page its turn: resolves after everything already waiting has run. */
export const nextTurn = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/** The end of the slice from `start`: at most `size` units on, never inside a surrogate pair. */
export function sliceEnd(text: string, start: number, size: number): number {
  const end = Math.min(text.length, start + Math.max(2, size));
  if (end >= text.length) return text.length;
  const last = text.charCodeAt(end - 1);
  return last >= 0xd800 && last <= 0xdbff ? end - 1 : end;
}

/** The chunks as one array. */
export function joined(chunks: readonly Uint8Array[]): Uint8Array<ArrayBuffer> {
  let total = 0;
  for (const chunk of chunks) total += chunk.length;
  const bytes = new Uint8Array(total);
  let offset = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, offset);
    offset += chunk.length;
  }
  return bytes;
}

export type SlicedUtf8 = {
  /** The UTF-8 bytes of head, the written text and tail, in pieces (one big copy is long). */
  chunks: Uint8Array[];
  /** UTF-8 bytes of the text itself, before `write` (exact for texts without lone surrogates). */
  textBytes: number;
};

/**
 * The UTF-8 bytes of `head`, then of the text with each slice passed through `write`, then of
 * `tail`. `write` must add only ASCII to a slice (as JSON string escaping does), so the text's
 * own length in bytes can be told apart. Stops with `tooLarge` once the text alone passes
 * `limit` bytes.
 */
export async function utf8InSlices(
  text: string,
  options: {
    write?: (slice: string) => string;
    head?: string;
    tail?: string;
    limit?: number;
    tooLarge?: () => unknown;
    sliceUnits?: number;
  } = {},
): Promise<SlicedUtf8> {
  const encoder = new TextEncoder();
  const size = options.sliceUnits ?? TEXT_SLICE_UNITS;
  const chunks: Uint8Array[] = [];
  let textBytes = 0;
  const add = (chunk: Uint8Array) => chunks.push(chunk);
  if (options.head !== undefined) add(encoder.encode(options.head));
  for (let start = 0; start < text.length;) {
    const end = sliceEnd(text, start, size);
    const slice = text.slice(start, end);
    const written = options.write === undefined ? slice : options.write(slice);
    const chunk = encoder.encode(written);
    add(chunk);
    textBytes += chunk.length - (written.length - slice.length);
    if (options.limit !== undefined && textBytes > options.limit)
      throw options.tooLarge === undefined
        ? new RangeError("The text is too large.")
        : options.tooLarge();
    start = end;
    if (start < text.length) await nextTurn();
  }
  if (options.tail !== undefined) add(encoder.encode(options.tail));
  return { chunks, textBytes };
}

/** The text as the inside of a JSON string (what `JSON.stringify` writes between its quotes). */
export function jsonStringInside(slice: string): string {
  const quoted = JSON.stringify(slice);
  return quoted.slice(1, -1);
}
