import { describe, expect, it } from "vitest";
import { mergeWorkspaces } from "./merge";
import { SOURCE_LIMITS } from "./limits";
import { context, document, message, source, uuid } from "./testing/fixtures";
import { emptyWorkspace, type StoredWorkspace } from "./types";

const base: StoredWorkspace = {
  ...emptyWorkspace(),
  sources: [source(1)],
  documents: [document(1)],
  resultIds: [document(1).id],
  activeSource: uuid(1),
  draftPrompt: "Frage",
};

/** The other window's add: appends the source and selects it, as an intake does. */
const addSource = (state: StoredWorkspace, n: number): StoredWorkspace => ({
  ...state,
  sources: [...state.sources, source(n)],
  activeSource: uuid(n),
});
const addResult = (state: StoredWorkspace, n: number): StoredWorkspace => ({
  ...state,
  documents: [...state.documents, document(n)],
  resultIds: [...(state.resultIds ?? []), document(n).id],
  activeDoc: document(n).id,
  documentOrigins: { ...state.documentOrigins, [document(n).id]: `token-${n}` },
});
const prompt = (state: StoredWorkspace, text: string) => ({ ...state, draftPrompt: text });

describe("mergeWorkspaces", () => {
  it.each<[string, StoredWorkspace, StoredWorkspace, Partial<StoredWorkspace>]>([
    [
      "their added source and my prompt",
      addSource(base, 2),
      prompt(base, "Frage weiter getippt"),
      {
        sources: [source(1), source(2)],
        activeSource: uuid(2),
        draftPrompt: "Frage weiter getippt",
      },
    ],
    [
      "their added result and my added source",
      addResult(base, 2),
      addSource(base, 3),
      {
        sources: [source(1), source(3)],
        documents: [document(1), document(2)],
        resultIds: [document(1).id, document(2).id],
        activeSource: uuid(3),
        activeDoc: document(2).id,
        documentOrigins: { [document(2).id]: "token-2" },
      },
    ],
    [
      "additions on both sides, theirs first, then mine",
      addSource(addSource(base, 2), 3),
      addSource(prompt(base, "neu"), 4),
      { sources: [source(1), source(2), source(3), source(4)], activeSource: uuid(4) },
    ],
    [
      "the same source added identically on both sides, kept once",
      addSource(base, 2),
      addSource(base, 2),
      { sources: [source(1), source(2)] },
    ],
  ])("merges %s", (_name, theirs, mine, expected) => {
    const merged = mergeWorkspaces(base, theirs, mine);
    expect(merged).toMatchObject(expected);
    expect(merged?.settings).toEqual(base.settings);
  });

  it.each<[string, StoredWorkspace, StoredWorkspace]>([
    ["both edited the prompt", prompt(addSource(base, 2), "ihre"), prompt(base, "meine")],
    ["they removed a source", { ...base, sources: [] }, prompt(base, "meine")],
    [
      "they changed a source",
      { ...base, sources: [{ ...source(1), context: context(1, { selected: false }) }] },
      prompt(base, "meine"),
    ],
    ["they changed a result", { ...base, documents: [document(1, "2027-04-01T10:00:00Z")] }, base],
    [
      "I changed the settings",
      addSource(base, 2),
      { ...base, settings: { ...base.settings, localRetentionDays: 7 } },
    ],
    [
      "they added to the conversation",
      { ...addSource(base, 2), messages: [message("m1", "2027-03-01T10:00:00Z")] },
      prompt(base, "meine"),
    ],
    [
      "the same id added differently on both sides",
      addSource(base, 2),
      { ...base, sources: [...base.sources, { ...source(2), warnings: ["anders"] }] },
    ],
    [
      "they selected a source they did not add",
      { ...addSource(base, 2), activeSource: undefined },
      prompt(base, "meine"),
    ],
    [
      "both linked the same source to different results",
      { ...base, sourceDocuments: { [uuid(1)]: document(1).id } },
      { ...base, sourceDocuments: { [uuid(1)]: uuid(99) } },
    ],
  ])("keeps the conflict when %s, in either order", (_name, theirs, mine) => {
    expect(mergeWorkspaces(base, theirs, mine)).toBeNull();
    expect(mergeWorkspaces(base, mine, theirs)).toBeNull();
  });

  // Whichever window saves first, the one that merges ends with the same sources, results and
  // prompt; only the order of the additions and the selection follow the merging window.
  const ids = (state: StoredWorkspace | null) => ({
    sources: state?.sources.map((entry) => entry.context.id).sort(),
    documents: state?.documents.map((entry) => entry.id).sort(),
    resultIds: [...(state?.resultIds ?? [])].sort(),
    draftPrompt: state?.draftPrompt,
  });
  it.each<[string, StoredWorkspace, StoredWorkspace, Partial<ReturnType<typeof ids>>]>([
    [
      "a dropped source and a typed prompt",
      addSource(base, 2),
      prompt(base, "Frage weiter"),
      { sources: [uuid(1), uuid(2)], draftPrompt: "Frage weiter" },
    ],
    [
      "a dropped source beside a prompt cleared in the other window",
      addSource(base, 2),
      prompt(base, ""),
      { sources: [uuid(1), uuid(2)], draftPrompt: "" },
    ],
    [
      "the same prompt typed on both sides, each with a source",
      prompt(addSource(base, 2), "gleich"),
      prompt(addSource(base, 3), "gleich"),
      { sources: [uuid(1), uuid(2), uuid(3)], draftPrompt: "gleich" },
    ],
    [
      "results on both sides",
      addResult(base, 2),
      addResult(prompt(base, "mehr"), 3),
      { resultIds: [document(1).id, document(2).id, document(3).id].sort(), draftPrompt: "mehr" },
    ],
  ])("merges %s the same way in either order", (_name, one, other, expected) => {
    const first = mergeWorkspaces(base, one, other);
    const second = mergeWorkspaces(base, other, one);
    expect(first).not.toBeNull();
    expect(ids(first)).toMatchObject(expected);
    expect(ids(second)).toEqual(ids(first));
    expect(second?.settings).toEqual(base.settings);
  });

  it("keeps the conflict when an existing link is changed or removed", () => {
    const linked = { ...base, sourceDocuments: { [uuid(1)]: document(1).id } };
    const relinked = { ...linked, sourceDocuments: { [uuid(1)]: uuid(99) } };
    expect(mergeWorkspaces(linked, addSource(relinked, 2), prompt(linked, "x"))).toBeNull();
    expect(
      mergeWorkspaces(linked, addSource(linked, 2), { ...linked, sourceDocuments: {} }),
    ).toBeNull();
  });

  it("keeps the conflict when the merged sources would exceed the count limit", () => {
    const full: StoredWorkspace = {
      ...base,
      sources: Array.from({ length: SOURCE_LIMITS.count - 1 }, (_, i) => source(i + 1)),
    };
    expect(mergeWorkspaces(full, addSource(full, 50), addSource(full, 51))).toBeNull();
    expect(mergeWorkspaces(full, addSource(full, 50), prompt(full, "meine"))).not.toBeNull();
  });

  it("treats byte arrays equal whether held as bytes or as numbers", () => {
    const withPdf = { ...base, sources: [source(1, undefined, { pdf: Uint8Array.of(1, 2, 3) })] };
    const parsed = { ...base, sources: [source(1, undefined, { pdf: [1, 2, 3] })] };
    expect(mergeWorkspaces(withPdf, addSource(parsed, 2), prompt(withPdf, "meine"))).not.toBeNull();
  });
});
