// Entries and numbering of list blocks, and the one way every producer builds a list block.
import type { ListBlock, ListMarker } from "./schema";

export type ListEntry = { text: string; level: number; marker: ListMarker };

function defaultMarker(ordered: boolean): ListMarker {
  return ordered ? "number" : "bullet";
}

export function listEntries(block: ListBlock): ListEntry[] {
  const fallback = defaultMarker(block.ordered);
  return block.items.map((text, index) => ({
    text,
    level: block.levels?.[index] ?? 0,
    marker: block.markers?.[index] ?? fallback,
  }));
}

/**
 * The number shown before each item, or undefined for items that are not numbered. Numbering
 * restarts under each parent item and after a non-numbered item; only level 0 honours `start`.
 */
export function listNumbers(block: ListBlock): (number | undefined)[] {
  const counters: (number | undefined)[] = [];
  return listEntries(block).map(({ level, marker }) => {
    if (counters.length > level + 1) counters.length = level + 1;
    if (marker !== "number") {
      counters[level] = undefined;
      return undefined;
    }
    const unset = level === 0 && block.start !== undefined ? block.start - 1 : 0;
    const number = (counters[level] ?? unset) + 1;
    counters[level] = number;
    return number;
  });
}

/**
 * A list block holding only what differs from the defaults: `levels` when some item is nested,
 * `markers` when some marker is not the list's own, `start` for ordered lists not starting at 1.
 */
export function buildList(
  ordered: boolean,
  entries: readonly ListEntry[],
  start?: number,
): ListBlock {
  const block: ListBlock = { type: "list", ordered, items: entries.map((entry) => entry.text) };
  if (entries.some((entry) => entry.level > 0)) block.levels = entries.map((entry) => entry.level);
  const fallback = defaultMarker(ordered);
  if (entries.some((entry) => entry.marker !== fallback)) {
    block.markers = entries.map((entry) => entry.marker);
  }
  if (ordered && start !== undefined && start !== 1) block.start = start;
  return block;
}
