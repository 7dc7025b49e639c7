// Three-way merge of two windows' workspaces, both grown from one common base. Sources, results,
// messages and links are merged entry by entry: what one side removed stays removed, what either
// side added is added, and an entry only one side changed takes that change. Every other value
// is merged whole the same way. Only a true clash is a conflict, which stays the student's
// choice: both sides changed one entry or value differently, or one removed what the other
// changed. The rule is the same whichever window saved first. Sources are also kept one per
// content, as adding one in a page does: both windows may have added the same text.
import { SOURCE_LIMITS, sourceBytes } from "./limits";
import { oneSourcePerContent, renameSources } from "./sameContent";
import type { StoredWorkspace } from "./types";

const MAX_RESULT_IDS = 2_000;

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

// Marks a conflict inside the helpers below; mergeWorkspaces turns it into null.
const CLASH = Symbol("clash");
type Merged<T> = T | typeof CLASH;

/**
 * One value as both sides left it, `undefined` meaning absent (removed). The side that changed
 * it gives it; both changing it alike is no clash; both changing it differently is.
 */
function mergeValue<T>(base: T | undefined, theirs: T | undefined, mine: T | undefined) {
  if (sameValue(theirs, base)) return mine;
  if (sameValue(mine, base) || sameValue(mine, theirs)) return theirs;
  return CLASH;
}

/** Each side's entries by key; a key twice in one list cannot be merged entry by entry. */
function byKey<T>(list: readonly T[], key: (entry: T) => string): Map<string, T> | null {
  const map = new Map<string, T>();
  for (const entry of list) {
    if (map.has(key(entry))) return null;
    map.set(key(entry), entry);
  }
  return map;
}

/**
 * A list of entries with their own keys. The base's surviving entries keep their places; their
 * additions follow, then mine.
 */
function mergeList<T>(
  base: readonly T[],
  theirs: readonly T[],
  mine: readonly T[],
  key: (entry: T) => string,
): Merged<T[]> {
  const baseMap = byKey(base, key);
  const theirMap = byKey(theirs, key);
  const myMap = byKey(mine, key);
  if (baseMap === null || theirMap === null || myMap === null) return CLASH;
  const merged: T[] = [];
  const seen = new Set<string>();
  for (const entry of [...base, ...theirs, ...mine]) {
    const id = key(entry);
    if (seen.has(id)) continue;
    seen.add(id);
    const value = mergeValue(baseMap.get(id), theirMap.get(id), myMap.get(id));
    if (value === CLASH) return CLASH;
    if (value !== undefined) merged.push(value);
  }
  return merged;
}

type ValueMap = Record<string, unknown> | undefined;

/** A map merged key by key, as a list is merged entry by entry. */
function mergeMap(base: ValueMap, theirs: ValueMap, mine: ValueMap): Merged<ValueMap> {
  if (base === undefined && theirs === undefined && mine === undefined) return undefined;
  const merged: Record<string, unknown> = {};
  const keys = new Set([
    ...Object.keys(base ?? {}),
    ...Object.keys(theirs ?? {}),
    ...Object.keys(mine ?? {}),
  ]);
  for (const key of keys) {
    const value = mergeValue(base?.[key], theirs?.[key], mine?.[key]);
    if (value === CLASH) return CLASH;
    if (value !== undefined) merged[key] = value;
  }
  return Object.keys(merged).length === 0 && mine === undefined ? undefined : merged;
}

/**
 * The selected entry: the side that moved it gives it, mine when both did (it is what the
 * student looks at in this window). A selection of an entry the merge removed falls back to
 * the other side's, or to none.
 */
function mergeSelection(
  base: string | undefined,
  theirs: string | undefined,
  mine: string | undefined,
  exists: (id: string) => boolean,
): string | undefined {
  const chosen = mine !== base ? mine : theirs;
  const other = chosen === mine ? theirs : mine;
  if (chosen !== undefined && exists(chosen)) return chosen;
  return other !== undefined && exists(other) ? other : undefined;
}

const LIST_KEYS = ["sources", "documents", "messages", "resultIds"] as const;
const MAP_KEYS = [
  "sourceDocuments",
  "documentOrigins",
  "cloudBindings",
  "readingFiles",
  "heldQuestions",
] as const;
const SELECTION_KEYS = ["activeSource", "activeDoc"] as const;
const SPECIAL = new Set<string>([...LIST_KEYS, ...MAP_KEYS, ...SELECTION_KEYS]);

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
  const field = (state: StoredWorkspace, key: string) => (state as Record<string, unknown>)[key];
  const values = new Map<string, unknown>();
  // Mine's order of keys first, so that a merge that changes nothing writes the same text.
  const keys = new Set([...Object.keys(mine), ...Object.keys(theirs), ...Object.keys(base)]);
  for (const key of keys) {
    if (SPECIAL.has(key)) continue;
    const value = mergeValue(field(base, key), field(theirs, key), field(mine, key));
    if (value === CLASH) return null;
    values.set(key, value);
  }

  const sourceList = mergeList(base.sources, theirs.sources, mine.sources, (s) => s.context.id);
  const documents = mergeList(base.documents, theirs.documents, mine.documents, (d) => d.id);
  const messages = mergeList(base.messages, theirs.messages, mine.messages, (m) => m.id);
  const resultIds = mergeList(
    base.resultIds ?? [],
    theirs.resultIds ?? [],
    mine.resultIds ?? [],
    (id) => id,
  );
  if (sourceList === CLASH || documents === CLASH || messages === CLASH || resultIds === CLASH)
    return null;
  const { sources, replaced } = oneSourcePerContent(sourceList);
  if (sources.length > SOURCE_LIMITS.count) return null;
  const bytes = sources.reduce((sum, source) => sum + sourceBytes(source), 0);
  if (bytes > SOURCE_LIMITS.bytes || resultIds.length > MAX_RESULT_IDS) return null;
  values.set("sources", sources);
  values.set("documents", documents);
  values.set("messages", messages);
  values.set(
    "resultIds",
    resultIds.length > 0 || mine.resultIds !== undefined ? resultIds : undefined,
  );

  for (const key of MAP_KEYS) {
    const value = mergeMap(base[key], theirs[key], mine[key]);
    if (value === CLASH) return null;
    values.set(key, value);
  }

  const sourceIds = new Set(sources.map((source) => source.context.id));
  const documentIds = new Set(documents.map((document) => document.id));
  values.set(
    "activeSource",
    mergeSelection(
      base.activeSource,
      theirs.activeSource,
      mine.activeSource,
      (id) => sourceIds.has(id) || replaced.has(id.toLowerCase()),
    ),
  );
  values.set(
    "activeDoc",
    mergeSelection(base.activeDoc, theirs.activeDoc, mine.activeDoc, (id) => documentIds.has(id)),
  );

  const merged: Record<string, unknown> = {};
  for (const key of [...keys, ...values.keys()]) {
    const value = values.get(key);
    if (value !== undefined) merged[key] = value;
  }
  // What named a source left out as a copy names the one kept.
  return renameSources(merged as StoredWorkspace, replaced);
}
