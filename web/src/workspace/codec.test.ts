import { describe, expect, it, vi } from "vitest";
import * as native from "../native";
import {
  applyPatch,
  changedRange,
  decodeWorkspace,
  encodeWorkspace,
  patchBetween,
  patchByScan,
  prepareWorkspaceBytes,
  type TextPatch,
} from "./codec";
import { parseStoredPatched, parseStoredPatches, parseStoredWorkspace } from "./parse";
import { source } from "./testing/fixtures";
import type { StoredWorkspace } from "./types";

const workspace = (pdf: Uint8Array | number[]): StoredWorkspace => ({
  version: 1,
  sources: [{ ...source(1), pdf }],
  documents: [],
  messages: [],
  settings: {} as StoredWorkspace["settings"],
});

describe("prepareWorkspaceBytes", () => {
  it.each([0, 1, 2, 3 * 131_072, 3 * 131_072 + 1, 1_000_003])(
    "encodes %i bytes in slices to the same text as at once",
    async (length) => {
      const bytes = Uint8Array.from({ length }, (_, n) => (n * 7919) % 256);
      const expected = encodeWorkspace(workspace(Uint8Array.from(bytes)));
      const spy = vi.spyOn(native, "bytesToBase64");
      await prepareWorkspaceBytes([bytes]);
      const calls = spy.mock.calls.length;
      expect(calls).toBe(Math.ceil(length / (3 * 131_072)));
      expect(encodeWorkspace(workspace(bytes))).toBe(expected);
      // The encoding found the prepared text and did not encode the bytes again.
      expect(spy.mock.calls.length).toBe(calls);
    },
  );

  it("gives the page its turn between slices", async () => {
    const bytes = new Uint8Array(3 * 131_072 * 3);
    let turns = 0;
    const ticking = setInterval(() => (turns += 1), 0);
    await prepareWorkspaceBytes([bytes]);
    clearInterval(ticking);
    expect(turns).toBeGreaterThan(0);
  });

  it("keeps the stored text of loaded bytes, so saving them again encodes nothing", () => {
    const text = encodeWorkspace(workspace(Uint8Array.from([1, 2, 3, 4, 5])));
    const loaded = decodeWorkspace(text) as StoredWorkspace;
    const spy = vi.spyOn(native, "bytesToBase64");
    expect(encodeWorkspace({ ...loaded })).toBe(text);
    expect(spy).not.toHaveBeenCalled();
  });
});

describe("encodeWorkspace", () => {
  // The stored text as one JSON.stringify writes it: what other windows and the native side
  // read and hash.
  const reference = (state: StoredWorkspace) =>
    JSON.stringify(state, (key, value: unknown) =>
      (key === "pdf" || key === "snapshot") && (value instanceof Uint8Array || Array.isArray(value))
        ? { encoding: "base64", data: native.bytesToBase64(value as Uint8Array) }
        : value,
    );

  it("writes byte arrays into the text exactly as one JSON.stringify would, and reads them back", () => {
    const tricky = 'Notiz: "data":"tavro-bytes-x" und {"encoding":"base64","data":"AAAA"} – 😀';
    const state: StoredWorkspace = {
      version: 1,
      sources: [
        { ...source(1), pdf: Uint8Array.from([37, 80, 68, 70, 45, 1, 2]) },
        { ...source(2), snapshot: [255, 216, 255, 0, 1] },
        { ...source(3), pdf: new Uint8Array(0) },
      ],
      documents: [],
      messages: [
        { id: "m1", role: "user", text: tricky, createdAt: "2026-01-01T00:00:00.000Z" },
      ] as StoredWorkspace["messages"],
      settings: {} as StoredWorkspace["settings"],
      draftPrompt: tricky,
    };
    const text = encodeWorkspace(state);
    expect(text).toBe(reference(state));
    const back = decodeWorkspace(text) as StoredWorkspace;
    expect(back.sources.map((s) => Array.from(s.pdf ?? s.snapshot ?? []))).toEqual([
      [37, 80, 68, 70, 45, 1, 2],
      [255, 216, 255, 0, 1],
      [],
    ]);
    expect(back.draftPrompt).toBe(tricky);
  });

  it("writes a workspace without byte arrays as it is", () => {
    const state: StoredWorkspace = { ...workspace(new Uint8Array(0)), sources: [source(1)] };
    expect(encodeWorkspace(state)).toBe(reference(state));
  });
});

describe("encodeWorkspace of a changing workspace", () => {
  const reference = (state: StoredWorkspace) =>
    JSON.stringify(state, (key, value: unknown) =>
      (key === "pdf" || key === "snapshot") && (value instanceof Uint8Array || Array.isArray(value))
        ? { encoding: "base64", data: native.bytesToBase64(value as Uint8Array) }
        : value,
    );
  const message = (n: number, text: string) =>
    ({ id: `m${n}`, role: "assistant", text, createdAt: "2026-01-01T00:00:00.000Z" }) as const;

  it("writes each state as one JSON.stringify would while an answer grows, entries come and go", () => {
    let state: StoredWorkspace = {
      ...workspace(Uint8Array.from([1, 2, 3])),
      messages: [message(1, "Frage"), message(2, "")],
      draftPrompt: 'mit "Zitat" und tavro-piece-',
    };
    const steps: ((s: StoredWorkspace) => StoredWorkspace)[] = [
      // the answer grows: only its entry is new
      (s) => ({
        ...s,
        messages: [s.messages[0]!, { ...s.messages[1]!, text: `${s.messages[1]!.text}Wort ` }],
      }),
      (s) => ({
        ...s,
        messages: [s.messages[0]!, { ...s.messages[1]!, text: `${s.messages[1]!.text}"x"\n` }],
      }),
      // a source is added, one is removed, a field at the top changes
      (s) => ({ ...s, sources: [...s.sources, { ...source(2), snapshot: [255, 216] }] }),
      (s) => ({ ...s, sources: s.sources.slice(1), draftPrompt: undefined }),
      (s) => ({ ...s, messages: [], resultIds: ["missing"] }),
    ];
    expect(encodeWorkspace(state)).toBe(reference(state));
    for (const step of steps) {
      state = step(state);
      const expected = reference({
        ...state,
        ...(state.resultIds === undefined ? {} : { resultIds: [] }),
      });
      expect(encodeWorkspace(state)).toBe(expected);
      expect(decodeWorkspace(encodeWorkspace(state))).toBeTruthy();
    }
  });

  it("encodes an entry that did not change only once", () => {
    const stored = { ...source(1), text: "Inhalt ".repeat(1000) };
    const first: StoredWorkspace = { ...workspace(new Uint8Array(0)), sources: [stored] };
    encodeWorkspace(first);
    const spy = vi.spyOn(JSON, "stringify");
    encodeWorkspace({ ...first, messages: [message(1, "neu")] });
    // The outer text and the new message; the source's text was taken as it was.
    const written = spy.mock.calls.map(([value]) => value);
    spy.mockRestore();
    expect(written).not.toContain(stored);
  });
});

describe("patches between encodings", () => {
  const message = (n: number, text: string): StoredWorkspace["messages"][number] => ({
    id: `m${n}`,
    createdAt: "2026-01-01T00:00:00.000Z",
    role: n % 2 === 0 ? "user" : "assistant",
    text,
  });
  const base = (): StoredWorkspace => ({
    version: 1,
    sources: [{ ...source(1), pdf: Uint8Array.from([1, 2, 3]) }, source(2)],
    documents: [],
    messages: [message(0, "Frage 😀"), message(1, "Antwort ä"), message(2, "Noch eine")],
    settings: { language: "de" } as unknown as StoredWorkspace["settings"],
  });
  const withMessage = (state: StoredWorkspace, index: number, text: string) => ({
    ...state,
    messages: state.messages.map((entry, at) => (at === index ? { ...entry, text } : entry)),
  });

  // Each change as the page makes it: a new top-level object, the changed entries replaced.
  const changes: [string, (state: StoredWorkspace) => StoredWorkspace][] = [
    ["an answer grows", (state) => withMessage(state, 2, "Noch eine Antwort, länger")],
    ["a word in the middle", (state) => withMessage(state, 1, "Antwort ä und ö")],
    ["an emoji after an emoji", (state) => withMessage(state, 0, "Frage 😀😃")],
    ["an emoji replaced", (state) => withMessage(state, 0, "Frage 😃")],
    ["text cut", (state) => withMessage(state, 1, "Ant")],
    [
      "a message added",
      (state) => ({ ...state, messages: [...state.messages, message(3, "Neu")] }),
    ],
    ["a source removed", (state) => ({ ...state, sources: state.sources.slice(1) })],
    [
      "a setting changed",
      (state) => ({ ...state, settings: { ...state.settings, language: "en" } }),
    ],
    ["nothing", (state) => ({ ...state })],
    ["everything", () => ({ ...base(), messages: [message(9, "Alles neu")] })],
  ];

  it.each(changes)("turns one text into the next: %s", async (_name, change) => {
    // As a window holds a stored workspace: read from its text.
    const before = parseStoredWorkspace(encodeWorkspace(base()));
    const beforeText = encodeWorkspace(before);
    const after = change(before);
    const afterText = encodeWorkspace(after);
    const patch = patchBetween(before, after);
    expect(applyPatch(beforeText, patch)).toBe(afterText);
    // A text the page did not write is compared whole, to the same effect.
    expect(applyPatch(`${beforeText}`, await patchByScan(`${beforeText}`, afterText))).toBe(
      afterText,
    );
    // The other window reads the patched text into the same state, keeping its own entries.
    const read = parseStoredPatched(before, afterText, changedRange([patch])!);
    expect(read).toEqual(parseStoredWorkspace(afterText));
    // Or from the patches alone, without the text.
    expect(parseStoredPatches(before, [patch])).toEqual(parseStoredWorkspace(afterText));
    const kept = after.messages.filter((entry) => before.messages.includes(entry));
    for (const entry of kept) expect(read.messages).toContain(entry);
  });

  it("sends only the new words of a growing answer among megabytes stored", () => {
    const long = "Zellatmung gewinnt Energie. ".repeat(2_000);
    let state: StoredWorkspace = {
      ...base(),
      messages: Array.from({ length: 200 }, (_, n) => message(n, long)),
    };
    let text = encodeWorkspace(state);
    for (const words of ["Eins ", "Eins Zwei ", "Eins Zwei Drei "]) {
      const next = withMessage(state, 199, long + words);
      const nextText = encodeWorkspace(next);
      const patch = patchBetween(state, next);
      expect(patch.insert.length).toBeLessThan(20);
      expect(applyPatch(text, patch)).toBe(nextText);
      state = next;
      text = nextText;
    }
  });

  it("follows a series of patches to one changed range", () => {
    const texts = ["0123456789"];
    const patches: TextPatch[] = [
      { at: 3, remove: 2, insert: "abc" }, // 012abc56789
      { at: 8, remove: 1, insert: "" }, // 012abc5689
      { at: 0, remove: 1, insert: "xy" }, // xy12abc5689
    ];
    for (const patch of patches) texts.push(applyPatch(texts.at(-1)!, patch));
    const range = changedRange(patches)!;
    const first = texts[0]!;
    const last = texts.at(-1)!;
    expect(
      first.slice(0, range.from) +
        last.slice(range.from, range.to + range.grew) +
        first.slice(range.to),
    ).toBe(last);
    expect(range).toEqual({ from: 0, to: 8, grew: 1 });
  });

  it("reads a series of patches from the entries they touch", () => {
    const before = parseStoredWorkspace(encodeWorkspace(base()));
    const second = withMessage(before, 2, "Noch eine Antwort");
    const third = withMessage(second, 1, "Antwort ä und ö");
    const patches = [patchBetween(before, second), patchBetween(second, third)];
    const read = parseStoredPatches(before, patches)!;
    expect(read).toEqual(parseStoredWorkspace(encodeWorkspace(third)));
    expect(read.messages[0]).toBe(before.messages[0]);
  });
});

describe("entries whose text is remembered", () => {
  const stored = (): StoredWorkspace => ({
    ...workspace(Uint8Array.from([1, 2, 3])),
    messages: [
      {
        id: "m1",
        role: "user",
        text: "Was ist Osmose?",
        createdAt: "2026-01-01T00:00:00.000Z",
        citations: [],
      },
    ],
  });

  // A change in place would keep the remembered text: the page would take it for saved.
  it.each<[string, (state: StoredWorkspace) => void]>([
    ["a message's text", (state) => ((state.messages[0] as { text: string }).text = "anders")],
    [
      "a source's nested field",
      (state) => ((state.sources[0]!.context as { name: string }).name = "x"),
    ],
    ["an entry list", (state) => state.messages.push({ ...state.messages[0]!, id: "m2" })],
    ["a top-level field", (state) => (state.draftPrompt = "neu")],
    ["a setting", (state) => ((state.settings as { theme?: string }).theme = "dark")],
  ])("throws when %s is changed in place after encoding", (_, change) => {
    const state = stored();
    const text = encodeWorkspace(state);
    expect(() => change(state)).toThrow(TypeError);
    expect(encodeWorkspace(state)).toBe(text);
  });

  it("leaves byte arrays writable and lets a replaced entry be written anew", () => {
    const state = stored();
    encodeWorkspace(state);
    expect(Object.isFrozen(state.sources[0]!.pdf)).toBe(false);
    const next = { ...state, messages: [{ ...state.messages[0]!, text: "anders" }] };
    expect(encodeWorkspace(next)).toContain('"text":"anders"');
  });
});
