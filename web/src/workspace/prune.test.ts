import { describe, expect, it } from "vitest";
import { pruneExpiredContent } from "./prune";
import { document, message, source, uuid } from "./testing/fixtures";
import { emptyWorkspace, type StoredWorkspace } from "./types";

const NOW = Date.parse("2027-03-31T12:00:00Z");
const daysAgo = (days: number) => new Date(NOW - days * 86_400_000).toISOString();

function workspace(extra: Partial<StoredWorkspace>): StoredWorkspace {
  return { ...emptyWorkspace(), ...extra };
}

describe("pruneExpiredContent", () => {
  it.each([
    ["retention off", 0, workspace({ sources: [source(1, daysAgo(400))] })],
    ["nothing old enough", 7, workspace({ sources: [source(1, daysAgo(6))] })],
    ["an unreadable time", 7, workspace({ sources: [source(1, "irgendwann")] })],
  ])("returns the same state for %s", (_name, days, state) => {
    expect(pruneExpiredContent(state, days, NOW)).toBe(state);
  });

  it("removes an 8-day-old source with 7 days and moves the selection", () => {
    const state = workspace({
      sources: [source(1, daysAgo(8)), source(2, daysAgo(1))],
      activeSource: uuid(1),
    });
    const pruned = pruneExpiredContent(state, 7, NOW);
    expect(pruned.sources.map((entry) => entry.context.id)).toEqual([uuid(2)]);
    expect(pruned.activeSource).toBe(uuid(2));
  });

  it("lets result copies kept apart expire as sources do", () => {
    const young = source(3, daysAgo(1));
    const state = workspace({ resultCopies: [source(2, daysAgo(8)), young] });
    expect(pruneExpiredContent(state, 7, NOW).resultCopies).toEqual([young]);
    const old = workspace({ resultCopies: [source(2, daysAgo(8))] });
    expect(pruneExpiredContent(old, 7, NOW).resultCopies).toBeUndefined();
    const kept = workspace({ resultCopies: [young] });
    expect(pruneExpiredContent(kept, 7, NOW)).toBe(kept);
  });

  it("keeps a conversation whole while its newest message is young", () => {
    const state = workspace({
      messages: [
        message("a", daysAgo(20), "c1"),
        message("b", daysAgo(6), "c1"),
        message("c", daysAgo(9), "c2"),
        message("d", daysAgo(10)),
      ],
    });
    expect(pruneExpiredContent(state, 7, NOW).messages.map((entry) => entry.id)).toEqual([
      "a",
      "b",
    ]);
  });

  it("drops old documents with their origins, bindings and pending review", () => {
    const old = document(1, daysAgo(40));
    const young = document(2, daysAgo(2));
    const state = workspace({
      documents: [old, young],
      activeDoc: old.id,
      documentOrigins: { [old.id]: "t1", [young.id]: "t2" },
      cloudBindings: { [old.id]: { id: 1 } },
      pendingReview: document(3, daysAgo(31)),
    });
    const pruned = pruneExpiredContent(state, 30, NOW);
    expect(pruned.documents).toEqual([young]);
    expect(pruned.activeDoc).toBe(young.id);
    expect(pruned.documentOrigins).toEqual({ [young.id]: "t2" });
    expect(pruned.cloudBindings).toEqual({});
    expect(pruned).not.toHaveProperty("pendingReview");
  });
});
