// Limits that keep the stored workspace small enough to save and to load quickly.
import { type LocalizedText, localized } from "../i18n/language";
import { PERSISTENCE_TEXTS } from "./messages";
import type { StoredSource } from "./types";

export const SOURCE_LIMITS = { count: 12, bytes: 41_943_040 } as const;

const encoder = new TextEncoder();

/** Bytes a source takes in the store: its PDF and picture bytes plus the JSON of the rest. */
export function sourceBytes(source: StoredSource): number {
  const { pdf, snapshot, ...rest } = source;
  return (pdf?.length ?? 0) + (snapshot?.length ?? 0) + encoder.encode(JSON.stringify(rest)).length;
}

/** Stored sources that the next request leaves out; they count toward the limits all the same. */
export function detachedSources(sources: readonly StoredSource[]): StoredSource[] {
  return sources.filter((source) => !source.context.selected);
}

/** A limit message, followed by how many stored sources are not attached when there are any. */
export function limitMessage(text: LocalizedText, sources: readonly StoredSource[]): string {
  const detached = detachedSources(sources).length;
  if (detached === 0) return localized(text);
  const count =
    detached === 1
      ? localized(PERSISTENCE_TEXTS.oneDetached)
      : `${detached}${localized(PERSISTENCE_TEXTS.manyDetached)}`;
  return `${localized(text)} ${count}`;
}

/** Fails with the student-facing text when adding `candidate` would break a limit. */
export function checkSourceLimits(
  sources: readonly StoredSource[],
  candidate?: StoredSource,
): void {
  if (sources.length >= SOURCE_LIMITS.count)
    throw new Error(limitMessage(PERSISTENCE_TEXTS.tooManySources, sources));
  const present = sources.reduce((sum, source) => sum + sourceBytes(source), 0);
  const added = candidate === undefined ? 0 : sourceBytes(candidate);
  if (present + added > SOURCE_LIMITS.bytes)
    throw new Error(limitMessage(PERSISTENCE_TEXTS.sourcesTooLarge, sources));
}
