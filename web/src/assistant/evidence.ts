// Passages the model has seen from the materials, each with the marker ("S1", "S2", …) that
// its answer may cite. The list only grows: a marker keeps meaning the same passage.
export type Evidence = {
  id: string;
  contextId: string;
  name: string;
  hash: string;
  quote: string;
  page?: number;
  sourceUrl?: string;
  retrievedAt?: string;
};

export type EvidenceSource = Omit<Evidence, "id" | "quote" | "page">;

/** The passage's marker: its existing one, or a new one at the end of the list. */
export function registerEvidence(
  evidence: Evidence[],
  source: EvidenceSource,
  page: number | undefined,
  quote: string,
): string {
  const known = evidence.find(
    (item) => item.contextId === source.contextId && item.page === page && item.quote === quote,
  );
  if (known !== undefined) return known.id;
  const entry: Evidence = { ...source, id: `S${evidence.length + 1}`, quote };
  if (page !== undefined) entry.page = page;
  evidence.push(entry);
  return entry.id;
}

/**
 * The passage list of a run that starts from passages given before (a revision's): those are
 * S1, S2, … in their order, then the run's own excerpts, renumbered after them, without the
 * ones already given.
 */
export function withCarried(
  carried: readonly Omit<Evidence, "id">[],
  excerpts: readonly Evidence[],
): Evidence[] {
  if (carried.length === 0) return [...excerpts];
  const list: Evidence[] = carried.map((passage, index) => ({ ...passage, id: `S${index + 1}` }));
  for (const excerpt of excerpts) {
    const known = list.some(
      (item) =>
        item.contextId === excerpt.contextId &&
        item.page === excerpt.page &&
        item.quote === excerpt.quote,
    );
    if (!known) list.push({ ...excerpt, id: `S${list.length + 1}` });
  }
  return list;
}
