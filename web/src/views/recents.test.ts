import { describe, expect, it } from "vitest";
import { document } from "../workspace/testing/fixtures";
import { emptyWorkspace, type ChatMessage, type StoredWorkspace } from "../workspace/types";
import { recentList } from "./recents";

function say(
  conversationId: string,
  createdAt: string,
  role: ChatMessage["role"],
  text: string,
  documentId?: string,
): ChatMessage {
  return {
    id: `${conversationId}-${createdAt}`,
    conversationId,
    createdAt,
    role,
    text,
    ...(documentId === undefined ? {} : { documentId }),
  };
}

const summary = document(1, "2027-03-05T09:00:00Z");
const older = document(2, "2027-03-01T09:00:00Z");
const notAResult = document(3, "2027-03-09T09:00:00Z");

const workspace: StoredWorkspace = {
  ...emptyWorkspace(),
  documents: [older, summary, notAResult],
  resultIds: [older.id, summary.id],
  messages: [
    say("a", "2027-03-02T10:00:00Z", "user", "  Was   ist\nPhotosynthese? "),
    say("a", "2027-03-02T10:01:00Z", "assistant", "Licht wird …"),
    // Its question is blank: the linked result names it.
    say("b", "2027-03-04T10:00:00Z", "user", "   "),
    say("b", "2027-03-04T10:02:00Z", "assistant", "Fertig.", summary.id),
    say("c", "2027-03-06T10:00:00Z", "user", "x".repeat(120)),
    say("c", "2027-03-06T10:05:00Z", "assistant", "Antwort"),
    // One message only: never listed.
    say("d", "2027-03-08T10:00:00Z", "user", "Nur eine Frage"),
    // The current conversation is not listed either.
    say("now", "2027-03-08T11:00:00Z", "user", "Aktuell"),
    say("now", "2027-03-08T11:01:00Z", "assistant", "Ja"),
  ],
};

describe("the recent list", () => {
  it("lists other conversations with a title and more than one message, newest first", () => {
    const { conversations, results } = recentList(workspace, "now");
    expect(conversations).toEqual([
      { id: "c", title: "x".repeat(80), at: "2027-03-06T10:05:00Z" },
      { id: "b", title: summary.title, at: "2027-03-04T10:02:00Z" },
      { id: "a", title: "Was ist Photosynthese?", at: "2027-03-02T10:01:00Z" },
    ]);
    expect(results.map((entry) => entry.id)).toEqual([summary.id, older.id]);
  });

  it("shows no conversation when each has a single message", () => {
    const lonely = {
      ...emptyWorkspace(),
      messages: [
        say("a", "2027-03-02T10:00:00Z", "user", "Eins"),
        say("b", "2027-03-03T10:00:00Z", "user", "Zwei"),
      ],
    };
    expect(recentList(lonely, "now")).toEqual({ conversations: [], results: [] });
  });

  it("shows four results alone, three beside conversations", () => {
    const many = Array.from({ length: 5 }, (_, n) =>
      document(10 + n, `2027-03-0${n + 1}T09:00:00Z`),
    );
    const base = { ...emptyWorkspace(), documents: many, resultIds: many.map((doc) => doc.id) };
    expect(recentList(base, "now").results).toHaveLength(4);
    expect(recentList({ ...base, messages: workspace.messages }, "now").results).toHaveLength(3);
  });
});
