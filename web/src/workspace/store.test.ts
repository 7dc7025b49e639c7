import { IDBFactory } from "fake-indexeddb";
import { describe, expect, it } from "vitest";
import { installNativeDouble } from "../../test/nativeDouble";
import { revisionOf } from "./testing/fakeDraftStore";
import { DRAFT_BYTE_LIMIT, PREVIEW_CONFLICT, previewDraftStore, utf8Length } from "./store";
import { vi } from "vitest";
import { readFileSync } from "node:fs";

describe("previewDraftStore", () => {
  it("follows the draft store's revision rule", async () => {
    const factory = new IDBFactory();
    const first = previewDraftStore(factory);
    const second = previewDraftStore(factory);
    expect(await first.read()).toBeNull();
    await expect(first.write("[1]", "f".repeat(64))).rejects.toThrow(PREVIEW_CONFLICT);
    await first.write("[1]", null);
    expect(await second.read()).toBe("[1]");
    // The same text again is fine whatever revision comes with it.
    await second.write("[1]", null);
    await expect(second.write("[2]", null)).rejects.toThrow(
      "WORKSPACE_CONFLICT: Ein anderes Fenster hat einen anderen Arbeitsbereich gespeichert.",
    );
    await second.write("[2]", revisionOf("[1]"));
    expect(await first.read()).toBe("[2]");
  });
});

const source = readFileSync(new URL("../../public/workspace-read.js", import.meta.url), "utf8");

describe("nativeDraftStore", () => {
  it("refuses a draft over 64 MiB before sending it", async () => {
    const native = installNativeDouble({ window: "workspace" });
    vi.resetModules();
    const { nativeDraftStore } = await import("./store");
    const { errorText } = await import("../i18n/errorTexts");
    const { setLanguage } = await import("../i18n/language");
    setLanguage("de");
    const text = `"${"ä".repeat(DRAFT_BYTE_LIMIT / 2)}"`;
    expect(utf8Length(text)).toBe(DRAFT_BYTE_LIMIT + 2);
    const failure = await nativeDraftStore.write(text, null).catch((error: unknown) => error);
    expect(errorText(failure)).toBe("Der Entwurf ist ungültig oder überschreitet 64 MB.");
    expect(native.callsOf("save_workspace")).toHaveLength(0);
  }, 30_000);

  it("sends a large draft as the same message, written in slices", async () => {
    const native = installNativeDouble({ window: "workspace" });
    native.handle("save_workspace", () => "a".repeat(64));
    // The shell's channel takes the arguments' JSON bytes; the double reads them as invoke's.
    const sent: string[] = [];
    const channel = (globalThis as { __TAVRO_NATIVE__?: Record<string, unknown> })
      .__TAVRO_NATIVE__!;
    const invoke = channel.invoke as (command: string, args: unknown) => Promise<unknown>;
    (globalThis as { __TAVRO_NATIVE__?: unknown }).__TAVRO_NATIVE__ = {
      ...channel,
      invokeWithJson: (command: string, argsJson: Uint8Array[]) => {
        const json = Buffer.concat(argsJson).toString("utf8");
        sent.push(json);
        return invoke(command, JSON.parse(json));
      },
    };
    vi.resetModules();
    const { nativeDraftStore } = await import("./store");
    // Quotes, backslashes, umlauts and surrogate pairs on every side of the slice edges.
    const piece = 'Zitat: „\\"😀\\\\" – Grüße \u2028 😀😀 ';
    const text = JSON.stringify({ messages: [piece.repeat(60_000)], n: [1, 2] });
    for (const expectedHash of [null, "b".repeat(64)]) {
      await expect(nativeDraftStore.write(text, expectedHash)).resolves.toBe("a".repeat(64));
      expect(sent.at(-1)).toBe(JSON.stringify({ data: text, expectedHash }));
      expect(native.callsOf("save_workspace").at(-1)?.args).toEqual({ data: text, expectedHash });
    }
  }, 30_000);

  it("shares the read begun at start among the first reads until a save or a failure", async () => {
    const native = installNativeDouble({ window: "bar" });
    let stored = '{"version":1}';
    native.handle("load_workspace", () => stored);
    native.handle("save_workspace", () => "f".repeat(64));
    vi.resetModules();
    const { nativeDraftStore, readStoredWorkspaceEarly } = await import("./store");
    readStoredWorkspaceEarly();
    readStoredWorkspaceEarly();
    expect(nativeDraftStore.firstReadArrived()).toBe(false);
    const [a, b] = await Promise.all([nativeDraftStore.firstRead(), nativeDraftStore.firstRead()]);
    expect([a, b]).toEqual([stored, stored]);
    expect(nativeDraftStore.firstReadArrived()).toBe(true);
    expect(native.callsOf("load_workspace")).toHaveLength(1);
    // A plain read always asks.
    expect(await nativeDraftStore.read()).toBe(stored);
    expect(native.callsOf("load_workspace")).toHaveLength(2);

    // Another window saved: the early answer is out of date.
    stored = '{"version":1,"saved":"bar"}';
    native.emit("tavro:workspace-updated", { windowLabel: "workspace" });
    expect(nativeDraftStore.firstReadArrived()).toBe(false);
    expect(await nativeDraftStore.firstRead()).toBe(stored);
    expect(native.callsOf("load_workspace")).toHaveLength(3);

    // This page's own save does the same.
    readStoredWorkspaceEarly();
    await nativeDraftStore.write("{}", null);
    stored = "{}";
    expect(await nativeDraftStore.firstRead()).toBe("{}");
    expect(native.callsOf("load_workspace")).toHaveLength(5);

    // A failed early read is not handed on: the first read asks again.
    vi.resetModules();
    const again = await import("./store");
    native.fail("load_workspace", { code: "WORKSPACE_LOCKED", message: "locked" });
    again.readStoredWorkspaceEarly();
    expect(await again.nativeDraftStore.firstRead()).toBe("{}");
    expect(native.callsOf("load_workspace")).toHaveLength(7);
  });

  it("takes over the read the document began, once", async () => {
    const native = installNativeDouble({ window: "workspace" });
    native.handle("load_workspace", () => '{"version":1}');
    const channel = (globalThis as { __TAVRO_NATIVE__?: { invoke(cmd: string): unknown } })
      .__TAVRO_NATIVE__!;
    (globalThis as { __tavroWorkspaceRead?: unknown }).__tavroWorkspaceRead =
      channel.invoke("load_workspace");
    vi.resetModules();
    const { nativeDraftStore, readStoredWorkspaceEarly } = await import("./store");
    readStoredWorkspaceEarly();
    expect("__tavroWorkspaceRead" in globalThis).toBe(false);
    expect(await nativeDraftStore.firstRead()).toBe('{"version":1}');
    expect(native.callsOf("load_workspace")).toHaveLength(1);
  });

  it.each([
    ["the workspace page", "?window=workspace", "hidden", true],
    ["the workspace page hidden at login", "", "hidden", true],
    ["the bar on screen", "?window=bar", "visible", true],
    ["the hidden bar", "?window=bar", "hidden", false],
  ])("the document's first script, for %s", (_name, search, visibility, reads) => {
    const invoke = vi.fn(() => Promise.resolve(null));
    const win: Record<string, unknown> = { __TAVRO_NATIVE__: { invoke } };
    new Function("window", "document", "location", source)(
      win,
      { visibilityState: visibility },
      { search },
    );
    expect(invoke.mock.calls).toEqual(reads ? [["load_workspace"]] : []);
    expect(win.__tavroWorkspaceRead !== undefined).toBe(reads);
    // Outside the program (no channel) it does nothing.
    const preview: Record<string, unknown> = {};
    new Function("window", "document", "location", source)(preview, {}, { search });
    expect(preview).toEqual({});
  });

  it.each([
    ["ascii", "abc", 3],
    ["umlaut", "ä", 2],
    ["euro", "€", 3],
    ["emoji", "😀", 4],
    ["lone surrogate", "\ud800", 3],
  ])("counts UTF-8 bytes of %s", (_name, text, bytes) => {
    expect(utf8Length(text)).toBe(bytes);
  });
});
