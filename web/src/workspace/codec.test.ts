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
