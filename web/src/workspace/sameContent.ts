// One source per content. Adding a source in a page selects the one already there when the
// content is the same (same kind and content hash, and for text given with an address the same
// address: files and pictures have none). Two windows can each add the same content before
// they hear of the other's; joining their states keeps the first one stored and points whatever
// named the other (selection, result links, citations) at it.
import type { SourceReference, TavroDocument } from "../documents";
import type { ChatMessage, StoredSource, StoredWorkspace } from "./types";

/** The identity of a source's content, as the copy check of an addition compares it. */
export function contentKey(source: StoredSource): string {
  const { kind, hash, source: address } = source.context;
  return JSON.stringify([kind, hash, address ?? null]);
}

const storedTime = (source: StoredSource) => {
  const time = Date.parse(source.storedAt);
  return Number.isNaN(time) ? Infinity : time;
};

// Whether `a` was stored before `b`; for times that tie or cannot be read the smaller id, so
// that both windows keep the same one.
const storedBefore = (a: StoredSource, b: StoredSource) => {
  const [timeA, timeB] = [storedTime(a), storedTime(b)];
  if (timeA !== timeB) return timeA < timeB;
  return a.context.id.toLowerCase() < b.context.id.toLowerCase();
};

/**
 * Keeps one source per content: the one stored first, in the place of the first in the list,
 * selected when either was. `replaced` maps the id of
 * each source left out to the id kept for it.
 */
export function oneSourcePerContent(sources: readonly StoredSource[]): {
  sources: StoredSource[];
  replaced: Map<string, string>;
} {
  const keptByContent = new Map<string, number>();
  const kept: (StoredSource | undefined)[] = [];
  const replaced = new Map<string, string>();
  for (const source of sources) {
    const key = contentKey(source);
    const at = keptByContent.get(key);
    const earlier = at === undefined ? undefined : kept[at];
    if (at === undefined || earlier === undefined) {
      keptByContent.set(key, kept.length);
      kept.push(source);
      continue;
    }
    const [first, second] = storedBefore(source, earlier) ? [source, earlier] : [earlier, source];
    const selected = first.context.selected || second.context.selected;
    kept[at] =
      first.context.selected === selected
        ? first
        : { ...first, context: { ...first.context, selected } };
    replaced.set(second.context.id.toLowerCase(), first.context.id);
  }
  return { sources: kept.filter((source) => source !== undefined), replaced };
}

/** The id kept for a source id, or the id itself. */
function keptId(replaced: ReadonlyMap<string, string>, id: string): string {
  return replaced.get(id.toLowerCase()) ?? id;
}

function renameRefs<T extends { contextId: string }>(
  refs: readonly T[] | undefined,
  replaced: ReadonlyMap<string, string>,
): T[] | undefined {
  if (refs === undefined || !refs.some((ref) => replaced.has(ref.contextId.toLowerCase())))
    return refs as T[] | undefined;
  return refs.map((ref) => ({ ...ref, contextId: keptId(replaced, ref.contextId) }));
}

function renameInDocument(
  document: TavroDocument,
  replaced: ReadonlyMap<string, string>,
): TavroDocument {
  const sourceRefs = renameRefs<SourceReference>(document.sourceRefs, replaced);
  return sourceRefs === document.sourceRefs ? document : { ...document, sourceRefs: sourceRefs! };
}

function renameInMessage(message: ChatMessage, replaced: ReadonlyMap<string, string>) {
  const citations = renameRefs(message.citations, replaced);
  const sourceRefs = renameRefs(message.sourceRefs, replaced);
  if (citations === message.citations && sourceRefs === message.sourceRefs) return message;
  return {
    ...message,
    ...(citations === undefined ? {} : { citations }),
    ...(sourceRefs === undefined ? {} : { sourceRefs }),
  };
}

type References = Pick<
  StoredWorkspace,
  | "documents"
  | "messages"
  | "activeSource"
  | "sourceDocuments"
  | "documentOrigins"
  | "resultIds"
  | "activeDoc"
  | "cloudBindings"
>;

/**
 * Points every reference to a source left out at the source kept for it. A result document
 * made from the left-out source's file goes with it when the kept source has its own and
 * nothing else names it.
 */
export function renameSources<T extends References>(
  state: T,
  replaced: ReadonlyMap<string, string>,
): T {
  if (replaced.size === 0) return state;
  const next: T = {
    ...state,
    documents: state.documents.map((document) => renameInDocument(document, replaced)),
    messages: state.messages.map((message) => renameInMessage(message, replaced)),
  };
  if (state.activeSource !== undefined) next.activeSource = keptId(replaced, state.activeSource);
  if (state.sourceDocuments === undefined) return next;

  const links: Record<string, string> = {};
  const leftOut: string[] = [];
  const entries = Object.entries(state.sourceDocuments);
  // The kept sources' own links first, so that a left-out source's link never replaces one.
  for (const [sourceId, documentId] of entries)
    if (!replaced.has(sourceId.toLowerCase())) links[sourceId] = documentId;
  for (const [sourceId, documentId] of entries) {
    if (!replaced.has(sourceId.toLowerCase())) continue;
    const kept = keptId(replaced, sourceId);
    if (links[kept] === undefined) links[kept] = documentId;
    else leftOut.push(documentId);
  }
  next.sourceDocuments = links;
  const named = new Set<string>([
    ...Object.values(links),
    ...(state.resultIds ?? []),
    ...Object.keys(state.cloudBindings ?? {}),
    ...(state.activeDoc === undefined ? [] : [state.activeDoc]),
    ...state.messages.flatMap((message) =>
      message.documentId === undefined ? [] : [message.documentId],
    ),
  ]);
  const gone = new Set(leftOut.filter((id) => !named.has(id)));
  if (gone.size === 0) return next;
  next.documents = next.documents.filter((document) => !gone.has(document.id));
  if (state.documentOrigins !== undefined) {
    next.documentOrigins = Object.fromEntries(
      Object.entries(state.documentOrigins).filter(([documentId]) => !gone.has(documentId)),
    );
  }
  return next;
}
