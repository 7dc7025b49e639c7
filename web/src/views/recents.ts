// The home view's "Recent" list: earlier conversations worth going back to, and results.
import type { StoredWorkspace } from "../workspace/types";

const TITLE_LIMIT = 80;

export type RecentConversation = { id: string; title: string; at: string };
export type RecentResult = { id: string; title: string; at: string };

function timeOf(text: string): number {
  const time = Date.parse(text);
  return Number.isNaN(time) ? 0 : time;
}

/**
 * Conversations with a title and more than one message, newest first. The title is the first
 * question with text, tidied and cut, or the title of the first result a message links.
 */
export function recentConversations(workspace: StoredWorkspace): RecentConversation[] {
  const groups = new Map<string, { title?: string; at: string; count: number }>();
  for (const message of workspace.messages) {
    const id = message.conversationId;
    if (id === undefined || id === "") continue;
    const group = groups.get(id) ?? { at: message.createdAt, count: 0 };
    group.count += 1;
    if (timeOf(message.createdAt) > timeOf(group.at)) group.at = message.createdAt;
    if (group.title === undefined) {
      if (message.role === "user" && message.text.trim() !== "") {
        group.title = message.text.trim().replace(/\s+/g, " ").slice(0, TITLE_LIMIT);
      } else if (message.documentId !== undefined) {
        group.title = workspace.documents.find((doc) => doc.id === message.documentId)?.title;
      }
    }
    groups.set(id, group);
  }
  return [...groups.entries()]
    .filter(([, group]) => group.title !== undefined && group.count > 1)
    .map(([id, group]) => ({ id, title: group.title!, at: group.at }))
    .sort((a, b) => timeOf(b.at) - timeOf(a.at));
}

/** The stored results, most recently changed first. */
export function recentResults(workspace: StoredWorkspace): RecentResult[] {
  const ids = new Set(workspace.resultIds ?? []);
  return workspace.documents
    .filter((doc) => ids.has(doc.id))
    .map((doc) => ({ id: doc.id, title: doc.title, at: doc.updatedAt }))
    .sort((a, b) => timeOf(b.at) - timeOf(a.at));
}

/** At most three other conversations, then three results beside them or four alone. */
export function recentList(
  workspace: StoredWorkspace,
  currentConversation: string,
): { conversations: RecentConversation[]; results: RecentResult[] } {
  const conversations = recentConversations(workspace)
    .filter((entry) => entry.id !== currentConversation)
    .slice(0, 3);
  const results = recentResults(workspace).slice(0, conversations.length > 0 ? 3 : 4);
  return { conversations, results };
}
