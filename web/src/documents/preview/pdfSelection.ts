// Which text selection in a PDF page's text may go with the next request.

export const PASSAGE_LIMIT = 10_000;

/**
 * The selected passage when the selection lies wholly inside the page text, is at most 10,000
 * characters once trimmed and occurs in the page text; otherwise undefined.
 */
export function selectedPassage(
  selection: Pick<Selection, "rangeCount" | "toString" | "getRangeAt"> | null,
  container: Node | null,
  pageText: string,
): string | undefined {
  if (selection === null || container === null || selection.rangeCount === 0) return undefined;
  for (let index = 0; index < selection.rangeCount; index += 1) {
    const range = selection.getRangeAt(index);
    if (!container.contains(range.startContainer) || !container.contains(range.endContainer))
      return undefined;
  }
  const text = selection.toString().trim();
  if (text === "" || text.length > PASSAGE_LIMIT) return undefined;
  return pageText.includes(text) ? text : undefined;
}

/** The page number within 1 … count (1 while the count is unknown or the page unreadable). */
export function clampPage(page: number | undefined, count: number | undefined): number {
  const wanted = page !== undefined && Number.isFinite(page) ? Math.trunc(page) : 1;
  if (count === undefined || count < 1) return Math.max(1, wanted);
  return Math.min(Math.max(1, wanted), count);
}

export const ZOOM = { min: 0.5, max: 2, step: 0.25 } as const;

export function stepZoom(zoom: number, direction: 1 | -1): number {
  const next = Math.round((zoom + direction * ZOOM.step) * 100) / 100;
  return Math.min(ZOOM.max, Math.max(ZOOM.min, next));
}
