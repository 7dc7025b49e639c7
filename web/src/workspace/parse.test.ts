import { describe, expect, it } from "vitest";
import { setLanguage } from "../i18n/language";
import { decodeWorkspace, encodeWorkspace, RESULT_HISTORY_LIMIT } from "./codec";
import { parseStoredWorkspace } from "./parse";
import { citableSources } from "./resultCopies";
import { context, document, source, uuid } from "./testing/fixtures";
import { emptyWorkspace, type StoredWorkspace } from "./types";

setLanguage("de");

const base = () => ({ version: 1, sources: [], documents: [], messages: [] });
const text = (value: unknown) => JSON.stringify(value);

describe("parseStoredWorkspace", () => {
  it.each([
    ["not JSON", "{", "Der lokale Speicher ist nicht kompatibel."],
    ["version 2", text({ ...base(), version: 2 }), "Der lokale Speicher ist nicht kompatibel."],
    [
      "sources missing",
      text({ ...base(), sources: undefined }),
      "Der lokale Speicher ist nicht kompatibel.",
    ],
    [
      "draftPrompt a number",
      text({ ...base(), draftPrompt: 3 }),
      "Der lokale Speicher ist nicht kompatibel.",
    ],
    [
      "an empty origin token",
      text({ ...base(), sources: [{ ...source(1), originToken: "" }] }),
      "Die gespeicherte Dateiversion ist ungültig.",
    ],
    [
      "a document origin too long",
      text({ ...base(), documentOrigins: { a: "x".repeat(8_193) } }),
      "Die gespeicherten Dateiversionen sind ungültig.",
    ],
    [
      "2,001 result ids",
      text({ ...base(), resultIds: Array.from({ length: 2_001 }, (_, n) => uuid(n)) }),
      "Der gespeicherte Verlauf ist ungültig.",
    ],
    [
      "a result id that is no UUID",
      text({ ...base(), resultIds: ["x"] }),
      "Der gespeicherte Verlauf ist ungültig.",
    ],
    [
      "a document link to no UUID",
      text({ ...base(), sourceDocuments: { [uuid(1)]: "doc" } }),
      "Die gespeicherten Dokumentzuordnungen sind ungültig.",
    ],
  ])("refuses %s", (_name, stored, message) => {
    expect(() => parseStoredWorkspace(stored)).toThrow(message);
  });

  it("refuses a source whose context breaks the source record", () => {
    const bad = { ...source(1), context: { ...source(1).context, kind: "video" } };
    expect(() => parseStoredWorkspace(text({ ...base(), sources: [bad] }))).toThrow();
  });

  it("lays settings over the defaults and mends what older versions stored", () => {
    const now = new Date("2027-04-01T00:00:00Z");
    const stored = {
      ...base(),
      sources: [{ ...source(1), storedAt: "gestern" }],
      messages: [{ id: "m", role: "user", text: "Hi", createdAt: "nie" }],
      settings: { localRetentionDays: 14, memories: "viele", theme: "dark" },
    };
    const state = parseStoredWorkspace(text(stored), now);
    expect(state.settings).toMatchObject({
      localRetentionDays: 0,
      memories: [],
      theme: "dark",
      onboarded: true,
      shortcut: "CommandOrControl+Shift+D",
    });
    expect(state.sources[0]?.storedAt).toBe(now.toISOString());
    expect(state.messages[0]?.createdAt).toBe(now.toISOString());
  });

  it("leaves onboarded alone for an empty workspace and folds a pending review in once", () => {
    const review = document(1);
    const state = parseStoredWorkspace(
      text({ ...base(), settings: {}, pendingReview: review, resultIds: [] }),
    );
    expect(state.settings.onboarded).toBe(false);
    expect(state.documents).toHaveLength(1);
    expect(state.resultIds).toEqual([review.id]);
    expect(state).not.toHaveProperty("pendingReview");
  });

  // Results stored before the model's sources list was taken on arrival may still hold it; at
  // the next load at most its heading and the list right under it go, once, and never a line
  // the student may have added; a result marked since keeps every line.
  it("takes an older result's model-written list once, never a line after it, nothing from a marked one", () => {
    const sourceRefs = [
      { contextId: uuid(1), hash: "h", label: "S1 · skript.pdf", quote: "q" },
      { contextId: uuid(2), hash: "h", label: "S2 · notiz.txt", quote: "q" },
    ];
    const student = [
      { type: "paragraph", text: "[S2] zeigt außerdem, dass es regnet." },
      { type: "paragraph", text: "Siehe auch notiz.txt" },
      { type: "heading", level: 3, text: "Ergänzung" },
      { type: "paragraph", text: "Laut Skript blüht sie im Mai [S1]." },
    ];
    const blocks = [
      { type: "paragraph", text: "Text [S1]." },
      { type: "heading", level: 2, text: "Quellen" },
      { type: "list", ordered: false, items: ["[S1] skript.pdf", "[S2] notiz.txt"] },
      ...student,
    ];
    // A bullet the student added to the list leaves the whole list in doubt.
    const added = blocks.map((block) =>
      "items" in block ? { ...block, items: [...block.items, "Laut [S2] regnet es."] } : block,
    );
    const older = { ...document(1), blocks, sourceRefs };
    const marked = { ...document(2), blocks, sourceRefs, modelListTaken: true };
    const plain = { ...document(3), blocks };
    const doubted = { ...document(4), blocks: added, sourceRefs };
    const state = parseStoredWorkspace(
      text({ ...base(), documents: [older, marked, plain, doubted], resultIds: [] }),
    );
    const [first, second, third, fourth] = state.documents;
    expect(first?.blocks).toEqual([blocks[0], ...student]);
    expect(first?.modelListTaken).toBe(true);
    expect(second?.blocks).toEqual(blocks);
    // Without sources of Tavro's a list is the only one and stays.
    expect(third?.blocks).toEqual(blocks);
    expect(third?.modelListTaken).toBeUndefined();
    expect(fourth?.blocks).toEqual(added);
    expect(fourth?.modelListTaken).toBe(true);
    // Stored again and read back, the marked results are left as they are; a restored backup
    // is read the same way.
    const again = parseStoredWorkspace(encodeWorkspace(state));
    expect(again.documents.map((entry) => entry.blocks)).toEqual(
      state.documents.map((entry) => entry.blocks),
    );
  });

  // An earlier version stored each revised result among the sources as the revision's text.
  it("moves result copies out of the sources, keeps them for their citations and frees their places", () => {
    const copy = (n: number, scope: string) =>
      source(n, "2027-03-01T10:00:00Z", {
        context: context(n, { kind: "document", scope, selected: false }),
      });
    const copies = [
      copy(7, "Tavro-Ergebnis · Stand 01.03.2027, 10:00"),
      copy(8, "Tavro result · as of 3/1/2027"),
    ];
    // A student's own document, even one named like a result, stays a source.
    const own = [
      source(1),
      source(2, "2027-03-01T10:00:00Z", {
        context: context(2, { kind: "document", scope: "Word" }),
      }),
    ];
    const state = parseStoredWorkspace(
      text({ ...base(), sources: [own[0], copies[0], own[1], copies[1]], activeSource: uuid(7) }),
    );
    expect(state.sources.map((entry) => entry.context.id)).toEqual([uuid(1), uuid(2)]);
    expect(state.resultCopies?.map((entry) => entry.context.id)).toEqual([uuid(7), uuid(8)]);
    expect(state.activeSource).toBeUndefined();
    expect(citableSources(state).map((entry) => entry.context.id)).toEqual([
      uuid(1),
      uuid(2),
      uuid(7),
      uuid(8),
    ]);
    // Stored and read again, they stay apart, once each.
    const again = parseStoredWorkspace(encodeWorkspace(state));
    expect(again.sources).toEqual(state.sources);
    expect(again.resultCopies).toEqual(state.resultCopies);
    expect(parseStoredWorkspace(text(base())).resultCopies).toBeUndefined();
  });
});

describe("encodeWorkspace", () => {
  it("writes PDF and picture bytes as base64 and reads them back as byte arrays", () => {
    const state: StoredWorkspace = {
      ...emptyWorkspace(),
      sources: [
        source(1, undefined, { pdf: new Uint8Array([37, 80, 68, 70]), snapshot: [1, 2, 255] }),
      ],
    };
    const encoded = encodeWorkspace(state);
    expect(encoded).toContain('"pdf":{"encoding":"base64","data":"JVBERg=="}');
    expect(encodeWorkspace(state)).toBe(encoded);
    const read = parseStoredWorkspace(encoded);
    expect(read.sources[0]?.pdf).toEqual([37, 80, 68, 70]);
    expect(read.sources[0]?.snapshot).toEqual([1, 2, 255]);
    // Decoded arrays remember their text, so saving them unchanged gives the same text.
    expect(encodeWorkspace({ ...read })).toBe(encoded);
  });

  it("keeps only the newest 2,000 ids of documents still present", () => {
    const documents = Array.from({ length: 2_500 }, (_, n) => document(n));
    const state: StoredWorkspace = {
      ...emptyWorkspace(),
      documents,
      resultIds: [uuid(99_999), ...documents.map((entry) => entry.id)],
    };
    const written = decodeWorkspace(encodeWorkspace(state)) as StoredWorkspace;
    expect(written.resultIds).toHaveLength(RESULT_HISTORY_LIMIT);
    expect(written.resultIds?.at(-1)).toBe(documents.at(-1)?.id);
    expect(() => parseStoredWorkspace(encodeWorkspace(state))).not.toThrow();
  });
});

it("does not add a pending review twice", () => {
  const review = document(1);
  const state = parseStoredWorkspace(
    JSON.stringify({
      version: 1,
      sources: [],
      documents: [review],
      messages: [],
      pendingReview: review,
    }),
  );
  expect(state.documents).toHaveLength(1);
});
