import { describe, expect, it } from "vitest";
import { mergeWorkspaces } from "./merge";
import { SOURCE_LIMITS } from "./limits";
import { context, document, message, source, uuid } from "./testing/fixtures";
import { emptyWorkspace, type StoredSource, type StoredWorkspace } from "./types";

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
/** A chip removed in one window: the source goes, the selection stays where it was. */
const removeSource = (state: StoredWorkspace, n: number): StoredWorkspace => ({
  ...state,
  sources: state.sources.filter((entry) => entry.context.id !== uuid(n)),
});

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
    [
      "one removed a source the other changed",
      { ...base, sources: [] },
      { ...base, sources: [{ ...source(1), context: context(1, { selected: false }) }] },
    ],
    [
      "both changed a source differently",
      { ...base, sources: [{ ...source(1), warnings: ["ihre"] }] },
      { ...base, sources: [{ ...source(1), warnings: ["meine"] }] },
    ],
    [
      "one removed a result the other changed",
      { ...base, documents: [], resultIds: [] },
      { ...base, documents: [document(1, "2027-04-01T10:00:00Z")] },
    ],
    [
      "both changed the settings differently",
      { ...base, settings: { ...base.settings, localRetentionDays: 30 } },
      { ...base, settings: { ...base.settings, localRetentionDays: 7 } },
    ],
    [
      "the same id added differently on both sides",
      addSource(base, 2),
      { ...base, sources: [...base.sources, { ...source(2), warnings: ["anders"] }] },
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
    retention: state?.settings.localRetentionDays,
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
      "a source removed in one window and one dropped in the other",
      prompt(removeSource(base, 1), "weiter"),
      addSource(base, 2),
      { sources: [uuid(2)], draftPrompt: "weiter" },
    ],
    [
      "a source removed in one window and a typed prompt in the other",
      removeSource(addSource(base, 2), 1),
      prompt(addSource(base, 2), "weiter"),
      { sources: [uuid(2)], draftPrompt: "weiter" },
    ],
    [
      "the same source removed in both windows",
      removeSource(base, 1),
      removeSource(addSource(base, 3), 1),
      { sources: [uuid(3)] },
    ],
    [
      "a changed source beside a dropped one",
      { ...base, sources: [{ ...source(1), context: context(1, { selected: false }) }] },
      addSource(base, 2),
      { sources: [uuid(1), uuid(2)] },
    ],
    [
      "cleared results beside a new result",
      { ...base, documents: [], resultIds: [], messages: [] },
      addResult(base, 2),
      { documents: [document(2).id], resultIds: [document(2).id] },
    ],
    [
      "a question asked in one window and a source removed in the other",
      {
        ...addResult(base, 2),
        messages: [message("m1", "2027-03-01T10:00:00Z"), message("m2", "2027-03-01T10:00:01Z")],
      },
      removeSource(base, 1),
      { sources: [], resultIds: [document(1).id, document(2).id].sort() },
    ],
    [
      "settings changed in one window and a source dropped in the other",
      { ...base, settings: { ...base.settings, localRetentionDays: 7 } },
      addSource(base, 2),
      { sources: [uuid(1), uuid(2)], retention: 7 },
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
    expect(second?.settings).toEqual(first?.settings);
  });

  it("merges links key by key: one side's change or removal holds, a clash is a conflict", () => {
    const linked = { ...base, sourceDocuments: { [uuid(1)]: document(1).id } };
    const relinked = { ...linked, sourceDocuments: { [uuid(1)]: uuid(99) } };
    const unlinked = { ...linked, sourceDocuments: {} };
    expect(mergeWorkspaces(linked, addSource(relinked, 2), prompt(linked, "x"))).toMatchObject({
      sourceDocuments: { [uuid(1)]: uuid(99) },
      draftPrompt: "x",
    });
    expect(mergeWorkspaces(linked, addSource(linked, 2), unlinked)?.sourceDocuments).toEqual({});
    expect(mergeWorkspaces(linked, unlinked, addSource(linked, 2))?.sourceDocuments).toEqual({});
    expect(mergeWorkspaces(linked, relinked, unlinked)).toBeNull();
    expect(mergeWorkspaces(linked, unlinked, relinked)).toBeNull();
  });

  it("moves a selection off a source the merge removed", () => {
    // Mine still selects source 1, which they removed; their own selection holds.
    const theirs = { ...removeSource(addSource(base, 2), 1), activeSource: uuid(2) };
    expect(mergeWorkspaces(base, theirs, prompt(base, "x"))?.activeSource).toBe(uuid(2));
    // Both removed what they selected and selected nothing else.
    const none = mergeWorkspaces(base, removeSource(base, 1), addSource(base, 3));
    expect(none?.activeSource).toBe(uuid(3));
    expect(mergeWorkspaces(base, removeSource(base, 1), prompt(base, "x"))?.activeSource).toBe(
      undefined,
    );
  });

  it("writes the same text when nothing but the other side's change is merged", () => {
    const theirs = addSource(base, 2);
    expect(JSON.stringify(mergeWorkspaces(base, theirs, base))).toBe(JSON.stringify(theirs));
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

// The same content added in both windows before either heard of the other: source `n` as the
// window added it, at the given time, with its own id.
const copyOf = (n: number, id: number, storedAt: string, extra: Partial<StoredSource> = {}) => ({
  ...source(n, storedAt),
  ...extra,
  context: { ...context(n), ...extra.context, id: uuid(id) },
});
const adds = (state: StoredWorkspace, added: StoredSource): StoredWorkspace => ({
  ...state,
  sources: [...state.sources, added],
  activeSource: added.context.id,
});
const EARLY = "2027-03-01T10:00:00.100Z";
const LATE = "2027-03-01T10:00:00.550Z";

describe("one source per content", () => {
  it.each<[string, StoredSource, StoredSource, number[]]>([
    ["the same text: the first stored stays", copyOf(2, 20, EARLY), copyOf(2, 21, LATE), [1, 20]],
    [
      "the first stored stays whichever side it is",
      copyOf(2, 20, LATE),
      copyOf(2, 21, EARLY),
      [1, 21],
    ],
    [
      "times that tie: the same one stays in either window",
      copyOf(2, 20, EARLY),
      copyOf(2, 21, EARLY),
      [1, 20],
    ],
    [
      "a picture of the same hash",
      copyOf(2, 20, EARLY, { context: { ...context(2), kind: "snapshot" } }),
      copyOf(2, 21, LATE, { context: { ...context(2), kind: "snapshot" } }),
      [1, 20],
    ],
    [
      "the same hash of another kind is another source",
      copyOf(2, 20, EARLY, { context: { ...context(2), kind: "pdf" } }),
      copyOf(2, 21, LATE),
      [1, 20, 21],
    ],
    [
      "the same link text from another address is another source",
      copyOf(2, 20, EARLY, {
        context: { ...context(2), kind: "browser", source: "https://a.example/" },
      }),
      copyOf(2, 21, LATE, {
        context: { ...context(2), kind: "browser", source: "https://b.example/" },
      }),
      [1, 20, 21],
    ],
  ])("%s", (_name, theirCopy, myCopy, kept) => {
    const expectedIds = kept.map(uuid);
    for (const merged of [
      mergeWorkspaces(base, adds(base, theirCopy), adds(base, myCopy)),
      mergeWorkspaces(base, adds(base, myCopy), adds(base, theirCopy)),
    ]) {
      expect(merged?.sources.map((entry) => entry.context.id).sort()).toEqual(expectedIds);
      // The selection names a source that is there.
      expect(expectedIds).toContain(merged?.activeSource);
    }
  });

  it("keeps the copy selected when the one left out was, and fits a count the copies would break", () => {
    const full: StoredWorkspace = {
      ...base,
      sources: Array.from({ length: SOURCE_LIMITS.count - 1 }, (_, i) => source(i + 1)),
    };
    const theirs = adds(
      full,
      copyOf(50, 60, EARLY, { context: { ...context(50), selected: false } }),
    );
    const merged = mergeWorkspaces(full, theirs, adds(full, copyOf(50, 61, LATE)));
    expect(merged?.sources).toHaveLength(SOURCE_LIMITS.count);
    expect(merged?.sources.at(-1)?.context).toMatchObject({ id: uuid(60), selected: true });
    expect(merged?.activeSource).toBe(uuid(60));
  });

  it("points citations, references and links of the copy left out at the one kept", () => {
    const left = uuid(21);
    const cited = {
      ...message("00000000-0000-4000-8000-0000000000aa", LATE),
      role: "assistant" as const,
      citations: [{ contextId: left.toUpperCase(), quote: "Text 2", label: "S1" }],
      sourceRefs: [{ contextId: left, hash: "hash-2", label: "Quelle 2", quote: "Text 2" }],
    };
    const result = {
      ...document(5),
      sourceRefs: [{ contextId: left, hash: "hash-2", label: "Quelle 2", quote: "Text 2" }],
    };
    // Both windows imported the same Word file and each made a document of it.
    const theirs = {
      ...adds(base, copyOf(2, 20, EARLY)),
      documents: [...base.documents, document(20)],
      sourceDocuments: { [uuid(20)]: document(20).id },
      documentOrigins: { [document(20).id]: "token-a" },
    };
    const mine = {
      ...adds(base, copyOf(2, 21, LATE)),
      documents: [...base.documents, document(21), result],
      resultIds: [...base.resultIds!, result.id],
      messages: [cited],
      sourceDocuments: { [left]: document(21).id },
      documentOrigins: { [document(21).id]: "token-b" },
    };
    const merged = mergeWorkspaces(base, theirs, mine)!;
    expect(merged.sources.map((entry) => entry.context.id)).toEqual([uuid(1), uuid(20)]);
    expect(merged.messages[0]?.citations?.[0]?.contextId).toBe(uuid(20));
    expect(merged.messages[0]?.sourceRefs?.[0]?.contextId).toBe(uuid(20));
    expect(merged.documents.find((entry) => entry.id === result.id)?.sourceRefs[0]?.contextId).toBe(
      uuid(20),
    );
    // The kept copy's own document stays linked; the other copy's, named nowhere else, goes.
    expect(merged.sourceDocuments).toEqual({ [uuid(20)]: document(20).id });
    expect(merged.documents.map((entry) => entry.id)).toEqual([
      document(1).id,
      document(20).id,
      result.id,
    ]);
    expect(merged.documentOrigins).toEqual({ [document(20).id]: "token-a" });
    // Had the kept copy no document, the other's would be linked to it.
    const unlinked = {
      ...theirs,
      documents: base.documents,
      sourceDocuments: {},
      documentOrigins: {},
    };
    expect(mergeWorkspaces(base, unlinked, mine)?.sourceDocuments).toEqual({
      [uuid(20)]: document(21).id,
    });
  });
});
