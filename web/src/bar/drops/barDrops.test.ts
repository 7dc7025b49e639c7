import { beforeEach, describe, expect, it, vi } from "vitest";
import { installNativeDouble, type NativeDouble } from "../../../test/nativeDouble";
import { FakeDraftFile, nodeSha256 } from "../../workspace/testing/fakeDraftStore";

// A 1 × 1 PNG; the picture bytes are only hashed and stored here.
const PNG =
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";

async function harness() {
  const native = installNativeDouble({ window: "bar" });
  vi.resetModules();
  const { setLanguage } = await import("../../i18n/language");
  setLanguage("en");
  const { WorkspaceSession } = await import("../../workspace/session");
  const { SourceIntake } = await import("../../sources/intake");
  const { captureWindowFromBar, dropOnBar } = await import("./barDrops");
  const session = new WorkspaceSession({
    store: new FakeDraftFile().storeFor("bar"),
    windowLabel: "bar",
    hash: nodeSha256,
  });
  await session.load();
  const avatar: string[] = [];
  const intake = new SourceIntake({
    session,
    role: "bar",
    engine: {
      importFile: async () => {
        throw new Error("unused");
      },
      preparePicture: async (bytes) => bytes,
      recognizeSourceText: async (sources) => [...sources],
      mergePdfs: async () => {
        throw new Error("unused");
      },
    },
    setAvatar: (state) => avatar.push(state),
    runActive: () => false,
    showError: () => undefined,
  });
  const host = {
    role: "bar" as const,
    native: true,
    session,
    intake,
    setAvatar: (state: string) => avatar.push(state),
    clearMessages: vi.fn(),
  };
  return { native, session, intake, host, avatar, captureWindowFromBar, dropOnBar };
}

function answerCapture(native: NativeDouble, name = "Slides") {
  native.handle("capture_window", () => ({
    name,
    bytes: PNG,
    capturedAt: "2027-03-01T09:05:00Z",
    scope: "snapshot",
    width: 1,
    height: 1,
    mime: "image/png",
  }));
}

describe("dropping on the bar", () => {
  beforeEach(() => vi.useRealTimers());

  it("adds dropped text named by its first five words, kept in the bar and saved", async () => {
    const { host, dropOnBar, session } = await harness();
    const result = await dropOnBar(host, { kind: "text", text: "one two three four five six" });
    expect(result).toMatchObject({ name: "one two three four five", kind: "text", added: 1 });
    const [stored] = session.state.sources;
    expect(stored?.context).toMatchObject({ kind: "text", scope: "Text you dropped on Tavro" });
    expect(session.snapshot().status).not.toBe("dirty");
  });

  it("keeps the links added before a failing one and says how many", async () => {
    const { host, dropOnBar, session } = await harness();
    // Two links fit; the limit of 12 sources stops the third.
    for (let i = 0; i < 10; i += 1)
      await dropOnBar(host, { kind: "text", text: `filler number ${i}` });
    const urls = ["https://a.example/x?token=1", "https://b.example/", "https://c.example/"];
    await expect(dropOnBar(host, { kind: "urls", urls })).rejects.toThrow(
      /^2 links were added\. \S/,
    );
    const kept = session.state.sources.filter((s) => s.context.kind === "url");
    expect(kept.map((s) => s.context.source)).toEqual([
      "https://a.example/x",
      "https://b.example/",
    ]);
    expect(kept[0]?.context.name).toBe("a.example");
  });

  it("sums the counts of several links", async () => {
    const { host, dropOnBar } = await harness();
    await dropOnBar(host, { kind: "urls", urls: ["https://a.example/"] });
    const result = await dropOnBar(host, {
      kind: "urls",
      urls: ["https://a.example/", "https://b.example/"],
    });
    expect(result).toMatchObject({ name: "2 links", kind: "url", added: 1, duplicates: 1 });
    expect(result.sourceIds).toHaveLength(2);
  });

  it("refuses drops outside the bar", async () => {
    const { host, dropOnBar } = await harness();
    await expect(
      dropOnBar({ ...host, role: "workspace" }, { kind: "text", text: "x" }),
    ).rejects.toThrow("Nothing can be dropped here.");
  });
});

describe("capturing a window from the bar", () => {
  it("adds a picture source; the same capture again selects it and counts one duplicate", async () => {
    const { native, host, session, captureWindowFromBar } = await harness();
    answerCapture(native);
    const first = await captureWindowFromBar(host, "capture_window");
    expect(first).toMatchObject({ name: "Slides", kind: "snapshot", added: 1 });
    const id = first!.sourceIds![0]!;
    const [stored] = session.state.sources;
    expect(stored?.context).toMatchObject({
      kind: "snapshot",
      hash: expect.stringMatching(/^[0-9a-f]{64}$/),
      operations: ["preview"],
    });
    expect(stored?.context.scope).toMatch(/^Visible part of a window — captured at \d\d:\d\d$/);
    expect(session.state.activeSource).toBe(id);

    session.update((state) => ({
      ...state,
      sources: state.sources.map((s) => ({ ...s, context: { ...s.context, selected: false } })),
    }));
    const again = await captureWindowFromBar(host, "capture_window");
    expect(again).toEqual({
      name: "Slides",
      kind: "snapshot",
      added: 0,
      duplicates: 1,
      sourceIds: [id],
    });
    expect(session.state.sources).toHaveLength(1);
    expect(session.state.sources[0]?.context.selected).toBe(true);
    expect(native.callsOf("capture_window")).toHaveLength(2);
  });

  it("passes the dropped window's token and names an unnamed capture", async () => {
    const { native, host, captureWindowFromBar } = await harness();
    native.handle("capture_dropped_window", (args) => ({
      bytes: PNG,
      token: args.token,
      name: "",
    }));
    const token = "6f1c2d3e-4a5b-4c6d-8e7f-8091a2b3c4d5";
    const result = await captureWindowFromBar(host, "capture_dropped_window", { token });
    expect(result).toMatchObject({ name: "Window capture", added: 1 });
    expect(native.callsOf("capture_dropped_window")[0]?.args).toEqual({ token });
  });

  it("adds nothing when the picker was cancelled", async () => {
    const { native, host, session, avatar, captureWindowFromBar } = await harness();
    native.reply("capture_window", null);
    await expect(captureWindowFromBar(host, "capture_window")).resolves.toBeUndefined();
    expect(session.state.sources).toEqual([]);
    expect(avatar.at(-1)).toBe("idle");
  });

  it("stops when the student starts something new during the capture", async () => {
    const { native, host, session, intake, captureWindowFromBar } = await harness();
    native.handle("capture_window", () => {
      intake.abandon();
      return { name: "Late", bytes: PNG };
    });
    await expect(captureWindowFromBar(host, "capture_window")).rejects.toThrow(
      "Adding it was canceled.",
    );
    expect(session.state.sources).toEqual([]);
  });

  it("hands a native failure back with its message", async () => {
    const { native, host, captureWindowFromBar } = await harness();
    native.fail("capture_window", {
      code: "CAPTURE_FAILED",
      message: "Dieses Fenster kann nicht aufgenommen werden.",
    });
    await expect(captureWindowFromBar(host, "capture_window")).rejects.toMatchObject({
      code: "CAPTURE_FAILED",
    });
  });

  it("only runs in the bar inside the desktop program", async () => {
    const { host, captureWindowFromBar } = await harness();
    await expect(
      captureWindowFromBar({ ...host, native: false }, "capture_window"),
    ).rejects.toThrow("Window capture only works in the desktop widget.");
  });
});
