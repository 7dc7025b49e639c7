import { describe, expect, it } from "vitest";
import { document, source, uuid } from "../../workspace/testing/fixtures";
import type { StoredSource, StoredWorkspace } from "../../workspace/types";
import { followUpSources } from "./followUp";

const deselected = (n: number): StoredSource => {
  const entry = source(n);
  return { ...entry, context: { ...entry.context, selected: false } };
};

// A chat whose first answer made a result citing source 2; the run deselected its sources.
const chat = (
  sources: StoredSource[],
): Pick<StoredWorkspace, "messages" | "documents" | "sources"> => ({
  sources,
  documents: [
    {
      ...document(1),
      sourceRefs: [{ contextId: uuid(2), hash: "hash-2", label: "S1 · Quelle 2", quote: "Text 2" }],
    },
  ],
  messages: [
    {
      id: "q",
      createdAt: "2027-03-01T10:00:00Z",
      conversationId: "c",
      role: "user",
      text: "Fakten",
    },
    {
      id: "a",
      createdAt: "2027-03-01T10:00:00Z",
      conversationId: "c",
      role: "assistant",
      text: "",
      documentId: document(1).id,
    },
  ],
});

describe("a follow-up in the chat", () => {
  it.each([
    [
      "uses the sources the chat's last run used",
      [deselected(1), deselected(2)],
      "c",
      [uuid(1), uuid(2)],
      { kind: "sources", sourceIds: [uuid(1), uuid(2)] },
    ],
    [
      "after a restart, the sources its result cites",
      [deselected(1), deselected(2)],
      "c",
      undefined,
      { kind: "sources", sourceIds: [uuid(2)] },
    ],
    [
      "keeps only those still there",
      [deselected(2)],
      "c",
      [uuid(1), uuid(2)],
      { kind: "sources", sourceIds: [uuid(2)] },
    ],
    ["says so when they are gone", [deselected(3)], "c", [uuid(1), uuid(2)], { kind: "gone" }],
    [
      "leaves the student's own selection alone",
      [source(3), deselected(2)],
      "c",
      [uuid(2)],
      { kind: "none" },
    ],
    ["adds nothing in another chat", [deselected(2)], "other", undefined, { kind: "none" }],
  ] as const)("%s", (_name, sources, conversation, lastRun, expected) => {
    expect(followUpSources(chat([...sources]), conversation, lastRun)).toEqual(expected);
  });
});
