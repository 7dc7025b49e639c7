// Copies of results given to a revision as its text. An earlier version stored each among the
// student's sources; they are kept apart now, where they take none of the student's places and
// are not shown, but the citations that name them still lead to them.
import type { StoredSource } from "./types";

/** How the scope of a result given to a run begins, in either language. */
export const RESULT_COPY_SCOPE = { de: "Tavro-Ergebnis · Stand ", en: "Tavro result · as of " };

/** Whether a source is a Tavro result given to a run, also one stored by an earlier version. */
export function isResultCopy(context: {
  kind: string;
  scope?: string | undefined;
  source?: string | undefined;
}): boolean {
  if (context.kind !== "document" || context.source !== undefined) return false;
  const scope = context.scope ?? "";
  return Object.values(RESULT_COPY_SCOPE).some((prefix) => scope.startsWith(prefix));
}

/** The sources and the result copies kept apart: what a citation may lead to. */
export function citableSources(state: {
  readonly sources: readonly StoredSource[];
  readonly resultCopies?: readonly StoredSource[] | undefined;
}): readonly StoredSource[] {
  const copies = state.resultCopies ?? [];
  return copies.length === 0 ? state.sources : [...state.sources, ...copies];
}
