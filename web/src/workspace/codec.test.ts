import { describe, expect, it, vi } from "vitest";
import * as native from "../native";
import { decodeWorkspace, encodeWorkspace, prepareWorkspaceBytes } from "./codec";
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
