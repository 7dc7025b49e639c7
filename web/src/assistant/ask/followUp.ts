// A follow-up in the same chat: the run that made the chat's answers used the student's
// sources, which a finished run deselects. A later question there uses them again, unless the
// student picked sources of their own; when they are gone, the student is told.
import type { StoredWorkspace } from "../../workspace/types";
import { isResultSource } from "./revisionMaterials";

export type FollowUp =
  /** Ask with these sources besides the selected ones (none: as usual). */
  | { kind: "sources"; sourceIds: string[] }
  /** The chat's earlier sources are no longer there: the question goes without them. */
  | { kind: "gone" }
  | { kind: "none" };

/**
 * The sources the chat used before: those its last run used, when this page saw it, else those
 * its answers and results cite (kept with the workspace).
 */
export function chatSources(
  state: Pick<StoredWorkspace, "messages" | "documents">,
  conversationId: string,
  lastRun: readonly string[] | undefined,
): string[] {
  if (lastRun !== undefined && lastRun.length > 0) return [...lastRun];
  const ids = new Set<string>();
  for (const message of state.messages) {
    if (message.conversationId !== conversationId || message.role !== "assistant") continue;
    for (const reference of message.sourceRefs ?? []) ids.add(reference.contextId.toLowerCase());
    const document = state.documents.find((entry) => entry.id === message.documentId);
    for (const reference of document?.sourceRefs ?? []) ids.add(reference.contextId.toLowerCase());
  }
  return [...ids];
}

export function followUpSources(
  state: Pick<StoredWorkspace, "messages" | "documents" | "sources">,
  conversationId: string,
  lastRun: readonly string[] | undefined,
): FollowUp {
  // Sources the student selected are their choice for this question.
  if (state.sources.some((source) => source.context.selected)) return { kind: "none" };
  const earlier = chatSources(state, conversationId, lastRun);
  if (earlier.length === 0) return { kind: "none" };
  const wanted = new Set(earlier.map((id) => id.toLowerCase()));
  const present = state.sources
    .filter(
      (source) => wanted.has(source.context.id.toLowerCase()) && !isResultSource(source.context),
    )
    .map((source) => source.context.id);
  return present.length > 0 ? { kind: "sources", sourceIds: present } : { kind: "gone" };
}
