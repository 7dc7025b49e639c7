// Three-way merge of two windows' workspaces for the case that loses nothing: each window only
// appended sources or results, and at most one of them changed the prompt. The rule is the
// same whichever window saved first. Anything else is a real conflict and stays the student's
// choice.
import { SOURCE_LIMITS, sourceBytes } from "./limits";
import type { StoredWorkspace } from "./types";

const MAX_RESULT_IDS = 2_000;

/** Keys either side may change in the ways checked below; every other key must stay as it was. */
const MERGED_KEYS = new Set<string>([
  "sources",
  "documents",
  "resultIds",
  "sourceDocuments",
  "documentOrigins",
  "activeSource",
  "activeDoc",
  "draftPrompt",
]);

/** Structural equality as the stored JSON sees it: absent and undefined are alike. */
export function sameValue(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  const listA = ArrayBuffer.isView(a) || Array.isArray(a);
  const listB = ArrayBuffer.isView(b) || Array.isArray(b);
  if (listA || listB) {
    if (!listA || !listB) return false;
    const left = a as ArrayLike<unknown>;
    const right = b as ArrayLike<unknown>;
    if (left.length !== right.length) return false;
    for (let i = 0; i < left.length; i += 1) if (!sameValue(left[i], right[i])) return false;
    return true;
  }
  const left = a as Record<string, unknown>;
  const right = b as Record<string, unknown>;
  const keys = new Set([...Object.keys(left), ...Object.keys(right)]);
  for (const key of keys) if (!sameValue(left[key], right[key])) return false;
  return true;
}

/** The entries appended after an unchanged copy of `base`, or null when anything else changed. */
function appended<T>(base: readonly T[], next: readonly T[]): T[] | null {
  if (next.length < base.length) return null;
  for (let i = 0; i < base.length; i += 1) if (!sameValue(base[i], next[i])) return null;
  return next.slice(base.length);
}

/**
 * Base, then their additions, then mine. The same key added on both sides is kept once when
 * both entries are identical and is a conflict otherwise; a key already present is a conflict.
 */
function mergeList<T>(
  base: readonly T[],
  theirs: readonly T[],
  mine: readonly T[],
  key: (entry: T) => string,
): T[] | null {
  const theirAdded = appended(base, theirs);
  const myAdded = appended(base, mine);
  if (theirAdded === null || myAdded === null) return null;
  const merged = [...base];
  const byKey = new Map<string, T>();
  for (const entry of merged) byKey.set(key(entry), entry);
  for (const entry of theirAdded) {
    if (byKey.has(key(entry))) return null;
    byKey.set(key(entry), entry);
    merged.push(entry);
  }
  for (const entry of myAdded) {
    const known = byKey.get(key(entry));
    if (known === undefined) {
      byKey.set(key(entry), entry);
      merged.push(entry);
    } else if (!theirAdded.includes(known) || !sameValue(known, entry)) {
      return null;
    }
  }
  return merged;
}

type TextMap = Record<string, string> | undefined;

/** Entries only added, never changed or removed; the same key on both sides must agree. */
function mergeMap(base: TextMap, theirs: TextMap, mine: TextMap): TextMap | null {
  if (base === undefined && theirs === undefined && mine === undefined) return undefined;
  const merged: Record<string, string> = { ...base };
  for (const side of [theirs ?? {}, mine ?? {}]) {
    for (const [key, value] of Object.entries(base ?? {})) if (side[key] !== value) return null;
    for (const [key, value] of Object.entries(side)) {
      if (key in merged && merged[key] !== value) return null;
      merged[key] = value;
    }
  }
  return merged;
}

/**
 * A selection may move only to an entry the same side added. Mine wins when both moved: it is
 * what the student looks at in this window.
 */
function mergeSelection(
  base: string | undefined,
  theirs: string | undefined,
  mine: string | undefined,
  theirAdded: ReadonlySet<string>,
  myAdded: ReadonlySet<string>,
): { value: string | undefined } | null {
  const theirsMoved = theirs !== base;
  const mineMoved = mine !== base;
  if (theirsMoved && (theirs === undefined || !theirAdded.has(theirs))) return null;
  if (mineMoved && (mine === undefined || !myAdded.has(mine))) return null;
  return { value: mineMoved ? mine : theirs };
}

/** The value of the side that changed it; both changing it differently is a conflict. */
function mergeText(
  base: string | undefined,
  theirs: string | undefined,
  mine: string | undefined,
): { value: string | undefined } | null {
  if (theirs === mine || theirs === base) return { value: mine };
  if (mine === base) return { value: theirs };
  return null;
}

function addedIds<T>(base: readonly T[], side: readonly T[], key: (entry: T) => string) {
  return new Set(side.slice(base.length).map(key));
}

/**
 * Merges the other window's stored state (`theirs`) with this window's current one (`mine`),
 * both grown from `base`, this window's last saved state. Returns null for a real conflict,
 * including a merge that would break the source or history limits.
 */
export function mergeWorkspaces(
  base: StoredWorkspace,
  theirs: StoredWorkspace,
  mine: StoredWorkspace,
): StoredWorkspace | null {
  const keys = new Set([...Object.keys(base), ...Object.keys(theirs), ...Object.keys(mine)]);
  for (const key of keys) {
    if (MERGED_KEYS.has(key)) continue;
    const value = (state: StoredWorkspace) => (state as Record<string, unknown>)[key];
    if (!sameValue(value(base), value(theirs)) || !sameValue(value(base), value(mine))) return null;
  }
  // The prompt is typed in one window at a time: the side that changed it gives it; two
  // different changes would lose one of them.
  const draftPrompt = mergeText(base.draftPrompt, theirs.draftPrompt, mine.draftPrompt);
  if (draftPrompt === null) return null;

  const sourceId = (source: StoredWorkspace["sources"][number]) => source.context.id;
  const documentId = (document: StoredWorkspace["documents"][number]) => document.id;
  const sources = mergeList(base.sources, theirs.sources, mine.sources, sourceId);
  const documents = mergeList(base.documents, theirs.documents, mine.documents, documentId);
  const resultIds = mergeList(
    base.resultIds ?? [],
    theirs.resultIds ?? [],
    mine.resultIds ?? [],
    (id) => id,
  );
  if (sources === null || documents === null || resultIds === null) return null;
  if (sources.length > SOURCE_LIMITS.count) return null;
  const bytes = sources.reduce((sum, source) => sum + sourceBytes(source), 0);
  if (bytes > SOURCE_LIMITS.bytes || resultIds.length > MAX_RESULT_IDS) return null;

  const sourceDocuments = mergeMap(
    base.sourceDocuments,
    theirs.sourceDocuments,
    mine.sourceDocuments,
  );
  const documentOrigins = mergeMap(
    base.documentOrigins,
    theirs.documentOrigins,
    mine.documentOrigins,
  );
  if (sourceDocuments === null || documentOrigins === null) return null;

  const activeSource = mergeSelection(
    base.activeSource,
    theirs.activeSource,
    mine.activeSource,
    addedIds(base.sources, theirs.sources, sourceId),
    addedIds(base.sources, mine.sources, sourceId),
  );
  const activeDoc = mergeSelection(
    base.activeDoc,
    theirs.activeDoc,
    mine.activeDoc,
    addedIds(base.documents, theirs.documents, documentId),
    addedIds(base.documents, mine.documents, documentId),
  );
  if (activeSource === null || activeDoc === null) return null;

  const merged: StoredWorkspace = { ...mine, sources, documents };
  const optional = {
    resultIds: resultIds.length > 0 || mine.resultIds !== undefined ? resultIds : undefined,
    sourceDocuments,
    documentOrigins,
    activeSource: activeSource.value,
    activeDoc: activeDoc.value,
    draftPrompt: draftPrompt.value,
  };
  for (const [key, value] of Object.entries(optional)) {
    if (value === undefined) delete (merged as Record<string, unknown>)[key];
    else (merged as Record<string, unknown>)[key] = value;
  }
  return merged;
}
