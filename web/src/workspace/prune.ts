// The retention rule: local content older than the chosen number of days leaves the
// workspace. A conversation counts by its newest message, so an active chat stays whole.
import type { StoredWorkspace } from "./types";

const DAY_MS = 86_400_000;

function pick<T>(entries: Record<string, T> | undefined, keep: Set<string>) {
  if (entries === undefined) return undefined;
  return Object.fromEntries(Object.entries(entries).filter(([id]) => keep.has(id)));
}

/** The same state object when nothing expired, else a new state without the expired parts. */
export function pruneExpiredContent(
  state: StoredWorkspace,
  days: number,
  now: number,
): StoredWorkspace {
  if (days === 0) return state;
  const cutOff = now - days * DAY_MS;
  const expired = (time: string | undefined) => {
    const parsed = time === undefined ? Number.NaN : Date.parse(time);
    return !Number.isNaN(parsed) && parsed < cutOff;
  };

  const sources = state.sources.filter((source) => !expired(source.storedAt));
  const copies = state.resultCopies?.filter((copy) => !expired(copy.storedAt));
  const documents = state.documents.filter((document) => !expired(document.updatedAt));

  const newest = new Map<string, number>();
  for (const message of state.messages) {
    const conversation = message.conversationId ?? message.id;
    const parsed = Date.parse(message.createdAt);
    const time = Number.isNaN(parsed) ? now : parsed;
    newest.set(conversation, Math.max(newest.get(conversation) ?? -Infinity, time));
  }
  const messages = state.messages.filter(
    (message) => (newest.get(message.conversationId ?? message.id) ?? now) >= cutOff,
  );
  const dropReview = state.pendingReview !== undefined && expired(state.pendingReview.updatedAt);

  if (
    sources.length === state.sources.length &&
    documents.length === state.documents.length &&
    messages.length === state.messages.length &&
    copies?.length === state.resultCopies?.length &&
    !dropReview
  ) {
    return state;
  }

  const next: StoredWorkspace = { ...state, sources, documents, messages };
  if (dropReview) delete next.pendingReview;
  if (copies !== undefined && copies.length > 0) next.resultCopies = copies;
  else delete next.resultCopies;
  const sourceIds = new Set(sources.map((source) => source.context.id));
  const documentIds = new Set(documents.map((document) => document.id));
  if (state.activeSource !== undefined && !sourceIds.has(state.activeSource)) {
    if (sources[0] === undefined) delete next.activeSource;
    else next.activeSource = sources[0].context.id;
  }
  if (state.activeDoc !== undefined && !documentIds.has(state.activeDoc)) {
    if (documents[0] === undefined) delete next.activeDoc;
    else next.activeDoc = documents[0].id;
  }
  const origins = pick(state.documentOrigins, documentIds);
  if (origins !== undefined) next.documentOrigins = origins;
  const bindings = pick(state.cloudBindings, documentIds);
  if (bindings !== undefined) next.cloudBindings = bindings;
  return next;
}
