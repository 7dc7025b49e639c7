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
