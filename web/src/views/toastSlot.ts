// Where the page's toast goes: at the bottom of the window unless that would cover something a
// notice must leave clear (the chips of the sources it may tell the student to remove, the top
// bar); then in the lowest free stretch of the window that holds it, else in the tallest one,
// where its text scrolls. What it should rather leave clear too (the rest of the ask field) is
// left clear when a stretch beside it holds the whole toast.

/** A vertical stretch of the window, in pixels from its top edge. */
export type Span = { top: number; bottom: number };

export type ToastSlotInput = {
  viewportHeight: number;
  /** Space kept between the toast and the window's edges. */
  margin: number;
  /** Space kept between the toast and what it leaves clear. */
  gap: number;
  /** The toast's full height. */
  height: number;
  /** Below this height a toast is not worth showing cut down: it keeps its usual place. */
  minHeight: number;
  clear: readonly Span[];
  /** Left clear as well when the toast still fits whole. */
  prefer?: readonly Span[];
};

/** Distance of the toast's bottom edge from the window's bottom edge, and its height limit. */
export type ToastSlot = { bottom: number; maxHeight?: number };

function freeSpans(input: ToastSlotInput): Span[] {
  const low = input.margin;
  const high = input.viewportHeight - input.margin;
  const blocked = input.clear
    .map((span) => ({ top: span.top - input.gap, bottom: span.bottom + input.gap }))
    .filter((span) => span.bottom > low && span.top < high)
    .sort((a, b) => a.top - b.top);
  const free: Span[] = [];
  let cursor = low;
  for (const span of blocked) {
    if (span.top > cursor) free.push({ top: cursor, bottom: span.top });
    cursor = Math.max(cursor, span.bottom);
  }
  if (high > cursor) free.push({ top: cursor, bottom: high });
  return free;
}

const size = (span: Span) => span.bottom - span.top;

/** The lowest free stretch that holds the whole toast. */
function lowestFitting(input: ToastSlotInput): Span | undefined {
  return freeSpans(input)
    .filter((span) => size(span) >= input.height)
    .at(-1);
}

export function toastSlot(input: ToastSlotInput): ToastSlot {
  const prefer = input.prefer ?? [];
  const lowest =
    (prefer.length > 0
      ? lowestFitting({ ...input, clear: [...input.clear, ...prefer] })
      : undefined) ?? lowestFitting(input);
  if (lowest !== undefined) return { bottom: input.viewportHeight - lowest.bottom };
  const free = freeSpans(input);
  const tallest = free.reduce<Span | undefined>(
    (best, span) => (best === undefined || size(span) > size(best) ? span : best),
    undefined,
  );
  if (tallest === undefined || size(tallest) < input.minHeight) return { bottom: input.margin };
  return { bottom: input.viewportHeight - tallest.bottom, maxHeight: size(tallest) };
}
