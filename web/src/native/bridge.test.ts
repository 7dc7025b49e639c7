// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from "vitest";
import {
  frameworkText,
  installNativeDouble,
  uninstallNativeDouble,
  type NativeDouble,
  type WindowLabel,
} from "../../test/nativeDouble";

type Bridge = typeof import("./bridge");

// The bridge reads the shell's marker once, when it loads; each test loads it afresh.
async function loadBridge(
  window?: WindowLabel,
): Promise<{ bridge: Bridge; native?: NativeDouble }> {
  uninstallNativeDouble();
  const native = window === undefined ? undefined : installNativeDouble({ window });
  vi.resetModules();
  const bridge = await import("./bridge");
  return native === undefined ? { bridge } : { bridge, native };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("isNative", () => {
  it("is true only when the shell's channel was present at load, and stays so", async () => {
    const { bridge: preview } = await loadBridge();
    expect(preview.isNative).toBe(false);

    const { bridge, native } = await loadBridge("workspace");
    expect(bridge.isNative).toBe(true);
    // Replacing the global afterwards changes nothing: commands still reach the real channel.
    (globalThis as { __TAVRO_NATIVE__?: unknown }).__TAVRO_NATIVE__ = undefined;
    await expect(bridge.invokeNative("app_info")).resolves.toMatchObject({ version: "1.1.1" });
    expect(native?.callsOf("app_info")).toHaveLength(1);
  });

  it("reads the renderer the shell found at start, and nothing else", async () => {
    for (const [told, read] of [
      ["software", "software"],
      ["hardware", "hardware"],
      [null, undefined],
      ["llvmpipe", undefined],
    ] as const) {
      const { native } = await loadBridge("workspace");
      (globalThis as { __TAVRO_NATIVE__?: unknown }).__TAVRO_NATIVE__ = {
        ...native?.channel,
        renderer: told,
      };
      vi.resetModules();
      const bridge = await import("./bridge");
      expect(bridge.nativeRenderer).toBe(read);
    }
    const { bridge: preview } = await loadBridge();
    expect(preview.nativeRenderer).toBeUndefined();
  });

  it("ignores a marker that is not a usable channel", async () => {
    (globalThis as { __TAVRO_NATIVE__?: unknown }).__TAVRO_NATIVE__ = { invoke: 1 };
    vi.resetModules();
    const bridge = await import("./bridge");
    expect(bridge.isNative).toBe(false);
  });
});

describe("invokeNative", () => {
  it("passes the command and its arguments and resolves with the reply", async () => {
    const { bridge, native } = await loadBridge("workspace");
    native?.reply("configure", { ok: true });
    await expect(bridge.invokeNative("configure", { locale: "en" })).resolves.toEqual({ ok: true });
    expect(native?.callsOf("configure")[0]?.args).toEqual({ locale: "en" });
  });

  it.each([
    [
      "a native error object",
      { code: "NATIVE_STATE", message: "Der native Zustand ist gerade nicht verfügbar." },
    ],
    ["a framework text", frameworkText.missingKey("open_external", "url")],
  ])("rejects with %s unchanged", async (_kind, failure) => {
    const { bridge, native } = await loadBridge("workspace");
    native?.fail("open_external", failure);
    await expect(bridge.invokeNative("open_external", { url: "https://a.example" })).rejects.toBe(
      failure,
    );
  });

  it.each([
    ["bar", "app_info"],
    ["bar", "updater_status"],
    ["workspace", "capture_dropped_window"],
  ] as const)(
    "in the %s window refuses %s with the shell's exact text",
    async (window, command) => {
      const { bridge } = await loadBridge(window);
      await expect(bridge.invokeNative(command)).rejects.toBe(
        `Command ${command} not allowed by ACL`,
      );
    },
  );

  it("turns a channel that throws into a rejection", async () => {
    const { bridge, native } = await loadBridge("workspace");
    native?.handle("configure", () => {
      throw new TypeError("boom");
    });
    await expect(bridge.invokeNative("configure")).rejects.toThrow("boom");
  });

  it("in the browser preview rejects with a clear error instead of throwing", async () => {
    const { bridge } = await loadBridge();
    await expect(bridge.invokeNative("app_info")).rejects.toThrow(/Tavro-App|Tavro app/);
  });
});

describe("listenNative", () => {
  it("outside the shell resolves to a no-op and never calls the handler", async () => {
    const { bridge } = await loadBridge();
    const handler = vi.fn();
    const stop = await bridge.listenNative("tavro:workspace-updated", handler);
    expect(() => stop()).not.toThrow();
    expect(handler).not.toHaveBeenCalled();
  });

  it("delivers the payload only, and nothing after unsubscribing", async () => {
    const { bridge, native } = await loadBridge("bar");
    const handler = vi.fn();
    const stop = await bridge.listenNative("tavro:avatar-state", handler);
    native?.emit("tavro:avatar-state", { state: "thinking" });
    native?.emit("tavro:other", { state: "idle" });
    expect(handler.mock.calls).toEqual([[{ state: "thinking" }]]);

    stop();
    stop();
    native?.emit("tavro:avatar-state", { state: "idle" });
    expect(handler).toHaveBeenCalledTimes(1);
    expect(native?.listenerCount("tavro:avatar-state")).toBe(0);
    expect(native?.callsOf("plugin:event|unlisten")).toHaveLength(1);
  });

  it("rejects when the subscription fails", async () => {
    const { bridge, native } = await loadBridge("workspace");
    native?.fail("plugin:event|listen", "event not allowed");
    await expect(bridge.listenNative("tavro:x", () => {})).rejects.toBe("event not allowed");
  });
});

describe("subscribeNative", () => {
  let native: NativeDouble | undefined;
  let bridge: Bridge;
  beforeEach(async () => {
    ({ bridge, native } = await loadBridge("workspace"));
  });

  it("an unsubscribe that runs before the subscription resolves still unsubscribes", async () => {
    const handler = vi.fn();
    // React's strict mode: mount, clean up at once, mount again.
    const first = bridge.subscribeNative("tavro:session-updated", handler);
    first();
    const second = bridge.subscribeNative("tavro:session-updated", handler);
    await flush();

    expect(native?.listenerCount("tavro:session-updated")).toBe(1);
    native?.emit("tavro:session-updated", { n: 1 });
    expect(handler).toHaveBeenCalledTimes(1);

    second();
    native?.emit("tavro:session-updated", { n: 2 });
    expect(handler).toHaveBeenCalledTimes(1);
    expect(native?.listenerCount("tavro:session-updated")).toBe(0);
  });

  it("treats a failed subscription as no events", async () => {
    native?.fail("plugin:event|listen", "refused");
    const handler = vi.fn();
    const stop = bridge.subscribeNative("tavro:x", handler);
    await flush();
    native?.emit("tavro:x", 1);
    expect(handler).not.toHaveBeenCalled();
    expect(() => stop()).not.toThrow();
  });
});

describe("openExternal", () => {
  const REFUSED = "Nur sichere HTTPS-Links sind erlaubt.";

  it.each(["http://example.com", "HTTPS://example.com", "javascript:alert(1)", "", "//x.example"])(
    "refuses %j with the German text and opens nothing",
    async (url) => {
      for (const window of ["workspace", undefined] as const) {
        const { bridge, native } = await loadBridge(window);
        expect(bridge.isNative).toBe(window !== undefined);
        const open = vi.spyOn(globalThis.window, "open").mockReturnValue(null);
        await expect(bridge.openExternal(url)).rejects.toThrow(REFUSED);
        expect(open).not.toHaveBeenCalled();
        expect(native?.calls ?? []).toEqual([]);
      }
    },
  );

  it("inside the shell asks the native side to open the link", async () => {
    const { bridge, native } = await loadBridge("bar");
    await bridge.openExternal("https://example.com/a?b=c#d");
    expect(native?.callsOf("open_external").map((call) => call.args)).toEqual([
      { url: "https://example.com/a?b=c#d" },
    ]);
  });

  it("passes a native refusal through", async () => {
    const { bridge, native } = await loadBridge("workspace");
    native?.fail("open_external", { code: "BROWSER_OPEN", message: "x" });
    await expect(bridge.openExternal("https://example.com")).rejects.toEqual({
      code: "BROWSER_OPEN",
      message: "x",
    });
  });

  it("in the browser preview opens a new context without opener or referrer", async () => {
    const { bridge } = await loadBridge();
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    await bridge.openExternal("https://example.com");
    expect(open).toHaveBeenCalledWith("https://example.com", "_blank", "noopener,noreferrer");
  });
});

describe("large replies and messages", () => {
  it("hands a large reply over as its address, any other as its value, and reads it once", async () => {
    const { native } = await loadBridge("workspace");
    const held = new Map([
      ["tavro://localhost/.bulk/1", JSON.stringify({ ok: true, value: [1, "ü"] })],
    ]);
    held.set(
      "tavro://localhost/.bulk/2",
      JSON.stringify({ ok: false, value: { code: "FILE_IO" } }),
    );
    vi.stubGlobal("fetch", async (address: string) => {
      const text = held.get(address);
      held.delete(address);
      return new Response(text ?? "", { status: text === undefined ? 404 : 200 });
    });
    (globalThis as { __TAVRO_NATIVE__?: unknown }).__TAVRO_NATIVE__ = {
      ...native?.channel,
      invokeHeld: async (command: string) =>
        command === "big"
          ? { replyAt: "tavro://localhost/.bulk/1" }
          : command === "refused"
            ? { replyAt: "tavro://localhost/.bulk/2" }
            : { small: true },
    };
    vi.resetModules();
    const bridge = await import("./bridge");
    const { fetchHeldReply } = await import("./largeReply");
    const big = await bridge.invokeNativeLarge("big");
    expect(big).toEqual({ replyAt: "tavro://localhost/.bulk/1" });
    await expect(fetchHeldReply("tavro://localhost/.bulk/1")).resolves.toEqual([1, "ü"]);
    // A held reply is fetched once.
    await expect(fetchHeldReply("tavro://localhost/.bulk/1")).rejects.toThrow("(404)");
    await expect(bridge.invokeNativeLarge("small")).resolves.toEqual({ value: { small: true } });
    const refused = await bridge.invokeNativeLarge("refused");
    await expect(fetchHeldReply((refused as { replyAt: string }).replyAt)).rejects.toEqual({
      code: "FILE_IO",
    });
    vi.unstubAllGlobals();
  });

  it("without the shell's byte forms, sends and reads through invoke", async () => {
    const { bridge, native } = await loadBridge("workspace");
    native?.reply("configure", { ok: true });
    await expect(bridge.invokeNativeLarge("configure")).resolves.toEqual({ value: { ok: true } });
    const json = new TextEncoder().encode(JSON.stringify({ locale: "ü" }));
    await expect(bridge.invokeNativeWithJson("configure", json)).resolves.toEqual({ ok: true });
    // In pieces that cut the umlaut's two bytes apart.
    const pieces = [json.subarray(0, 12), json.subarray(12, 13), json.subarray(13)];
    await expect(bridge.invokeNativeWithJson("configure", pieces)).resolves.toEqual({ ok: true });
    expect(native?.callsOf("configure").at(-1)?.args).toEqual({ locale: "ü" });
  });
});
