import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { RunRecord } from "../assistant/ask/askHandler";
import type { SourceEngine } from "../sources/engine";
import { installNativeDouble, type NativeDouble } from "../../test/nativeDouble";
import { context, document, uuid } from "../workspace/testing/fixtures";
import { defaultSettings, type Settings } from "../settings/settings";
import { encodeWorkspace } from "../workspace/codec";
import { FakeDraftFile, revisionOf } from "../workspace/testing/fakeDraftStore";
import { emptyWorkspace } from "../workspace/types";

async function start(
  notchAnswer: unknown = null,
  importFile: SourceEngine["importFile"] = async () => {
    throw new Error("unused");
  },
  prepare: (native: NativeDouble) => void = () => undefined,
) {
  const native = installNativeDouble({ window: "bar" });
  prepare(native);
  native.reply("widget_notch", notchAnswer);
  native.reply("set_widget_hit_regions", { applied: true, platform: "linux" });
  vi.resetModules();
  const { BarPageModel } = await import("./barPageModel");
  const model = new BarPageModel({
    store: new FakeDraftFile().storeFor("bar"),
    engine: {
      importFile,
      preparePicture: async (bytes) => bytes,
      recognizeSourceText: async (sources) => [...sources],
      mergePdfs: async () => {
        throw new Error("unused");
      },
    },
  });
  const stop = model.start();
  await vi.waitFor(() => expect(native.callsOf("widget_notch")).toHaveLength(1));
  // The event subscriptions settle a moment later.
  await new Promise((resolve) => setTimeout(resolve, 10));
  return { native, model, stop };
}

describe("the bar page's native wiring", () => {
  it("turns the native events into the widget's inputs, checking each payload", async () => {
    const { native, model, stop } = await start();
    native.emit("tavro:bar-activated", true);
    native.emit("tavro:widget-hover", true);
    native.emit("tavro:widget-notch", { width: 30, height: 20 });
    expect(model.page).toMatchObject({ activationKey: 1, nativeHover: true, notch: undefined });
    native.emit("tavro:widget-notch", { width: 200, height: 32 });
    expect(model.page.notch).toEqual({ width: 200, height: 32 });

    native.emit("tavro:window-drag", true);
    native.emit("tavro:window-drag-point", { x: -5, y: 900 });
    expect(model.page).toMatchObject({ windowDrag: true, windowDragPoint: { x: 0, y: 400 } });
    native.emit("tavro:window-drag-point", { x: Number.NaN, y: 1 });
    expect(model.page.windowDragPoint).toEqual({ x: 0, y: 400 });
    native.emit("tavro:window-drag", false);
    expect(model.page).toMatchObject({ windowDrag: false, windowDragPoint: undefined });

    native.emit("tavro:window-offer", { token: "not-a-uuid" });
    expect(model.page.windowOffer).toBeUndefined();
    native.emit("tavro:window-offer", { token: "6F1C2D3E-4A5B-4C6D-8E7F-8091A2B3C4D5" });
    expect(model.page.windowOffer).toBe("6F1C2D3E-4A5B-4C6D-8E7F-8091A2B3C4D5");

    native.emit("tavro:avatar-state", { state: "dancing" });
    expect(model.page.avatar).toBe("idle");
    native.emit("tavro:avatar-state", { state: "thinking" });
    expect(model.page.avatar).toBe("thinking");
    stop();
  });

  it("wakes the page only when an event changes something", async () => {
    const { native, model, stop } = await start();
    native.emit("tavro:widget-hover", false);
    const heard = vi.fn();
    const unsubscribe = model.subscribe(heard);
    const version = model.getVersion();
    // The hover thread repeats an unchanged value about twice a second while the bar idles.
    for (let i = 0; i < 5; i += 1) native.emit("tavro:widget-hover", false);
    native.emit("tavro:avatar-state", { state: model.page.avatar });
    expect(heard).not.toHaveBeenCalled();
    expect(model.getVersion()).toBe(version);
    native.emit("tavro:widget-hover", true);
    expect(heard).toHaveBeenCalledTimes(1);
    expect(model.page.nativeHover).toBe(true);
    native.emit("tavro:bar-activated", true);
    native.emit("tavro:bar-activated", true);
    expect(model.page.activationKey).toBe(2);
    expect(heard).toHaveBeenCalledTimes(3);
    unsubscribe();
    stop();
  });

  // The program holds an activation back until the page says it listens, then sends it at once.
  it("says it listens only once an activation reaches it, and says it again after a refusal", async () => {
    const { native, model, stop } = await start(null, undefined, (native) => {
      native.fail("bar_ready", "Too many commands at once", 1);
      native.handle("bar_ready", () => {
        native.emit("tavro:bar-activated", true);
        return null;
      });
    });
    await vi.waitFor(() => expect(native.callsOf("bar_ready")).toHaveLength(1));
    expect(model.page.programHears).toBe(false);
    await vi.waitFor(() => expect(native.callsOf("bar_ready")).toHaveLength(2), { timeout: 3000 });
    expect(native.callsOf("bar_ready")[1]?.args).toEqual({});
    expect(model.page.activationKey).toBe(1);
    await vi.waitFor(() => expect(model.page.programHears).toBe(true));
    await new Promise((resolve) => setTimeout(resolve, 700));
    expect(native.callsOf("bar_ready")).toHaveLength(2);
    stop();
  });

  // The program keeps the bar out of sight until the page says the activation's island is drawn.
  it("says the island is drawn, again after a refusal, but not for an activation a newer one replaced", async () => {
    const { native, model, stop } = await start(null, undefined, (native) => {
      native.fail("bar_drawn", "Too many commands at once", 1);
    });
    native.emit("tavro:bar-activated", true);
    model.activationDrawn();
    await vi.waitFor(() => expect(native.callsOf("bar_drawn")).toHaveLength(2), { timeout: 3000 });
    expect(native.callsOf("bar_drawn")[1]?.args).toEqual({});

    native.fail("bar_drawn", "Too many commands at once", 1);
    model.activationDrawn();
    await vi.waitFor(() => expect(native.callsOf("bar_drawn")).toHaveLength(3));
    // A newer activation came meanwhile: its own island says so when it is drawn.
    native.emit("tavro:bar-activated", true);
    await new Promise((resolve) => setTimeout(resolve, 700));
    expect(native.callsOf("bar_drawn")).toHaveLength(3);
    stop();
  });

  it("uses the widget_notch answer only when no notch event came first", async () => {
    const late = await start({ width: 180, height: 30 });
    await vi.waitFor(() => expect(late.model.page.notch).toEqual({ width: 180, height: 30 }));
    late.stop();
  });

  it("sends the hit regions through the reporter", async () => {
    const { native, model, stop } = await start();
    model.reportRegions([{ x: 52, y: 0, width: 216, height: 28 }], true);
    await vi.waitFor(() =>
      expect(native.callsOf("set_widget_hit_regions")[0]?.args).toEqual({
        regions: [{ x: 52, y: 0, width: 216, height: 28 }],
      }),
    );
    stop();
  });

  it("sends its regions again when the program set the bar's own, and lets go when shown collapsed", async () => {
    const { native, model, stop } = await start();
    const sent = () => native.callsOf("set_widget_hit_regions").length;
    model.reportRegions([{ x: 2, y: 0, width: 316, height: 216 }], true);
    await vi.waitFor(() => expect(sent()).toBe(1));
    native.emit("tavro:bar-expanded", "no");
    native.emit("tavro:bar-expanded", true);
    await vi.waitFor(() => expect(sent()).toBe(2));
    expect(model.page.collapseKey).toBe(0);
    native.emit("tavro:bar-expanded", false);
    await vi.waitFor(() => expect(sent()).toBe(3));
    expect(model.page.collapseKey).toBe(1);

    expect(model.page.cutToIsland).toBe(false);
    native.emit("tavro:window-cut", true);
    expect(model.page.cutToIsland).toBe(true);
    native.emit("tavro:window-cut", 1);
    expect(model.page.cutToIsland).toBe(true);
    native.emit("tavro:window-cut", false);
    expect(model.page.cutToIsland).toBe(false);
    stop();
  });
});

describe("asking from the bar", () => {
  const FINISHED = {
    id: "run-1",
    prompt: "Mach eine Zusammenfassung",
    status: "done",
    mode: "document",
    format: "docx",
    documentId: document(1).id,
    steps: [],
    text: "",
    citations: [],
    warnings: [],
    sourceIds: [],
  } as unknown as RunRecord;

  async function withRun(run: Partial<RunRecord> | undefined) {
    const started = await start();
    // The modules were loaded afresh for the model: set the language on its copy.
    const { setLanguage } = await import("../i18n/language");
    setLanguage("de");
    const { model } = started;
    await vi.waitFor(() => expect(model.session.state).toBeDefined());
    model.session.update((state) => ({ ...state, documents: [document(1)] }));
    vi.spyOn(model.ask, "run", "get").mockReturnValue(
      run === undefined ? undefined : { ...FINISHED, ...run },
    );
    const ask = vi.spyOn(model.ask, "ask").mockResolvedValue();
    return { ...started, ask };
  }

  it("revises the result of a finished document run inside the bar", async () => {
    const { native, model, stop, ask } = await withRun({});
    await model.submit("kürzer");
    // The result is the revision's own material: the student's sources stay as they were.
    expect(model.session.state.sources).toHaveLength(0);
    const [prompt, options] = ask.mock.calls[0]!;
    expect(prompt).toBe("kürzer");
    const material = options!.revision!.material!;
    expect(material.context).toMatchObject({ kind: "document", name: "Ergebnis 1" });
    expect(material.context.scope).toMatch(/^Tavro-Ergebnis · Stand /);
    // The result cites nothing: no passage is carried over, nothing is lost.
    expect(options).toEqual({
      extraSourceIds: [],
      revision: {
        passages: [],
        warnings: [],
        documentId: document(1).id,
        resultSourceIds: [material.context.id],
        material,
      },
      format: "docx",
    });
    // The bar keeps the student where they are.
    expect(native.callsOf("open_workspace")).toHaveLength(0);
    stop();
  });

  it.each([
    ["no run", undefined, "kürzer"],
    ["a chat run", { mode: "chat" }, "kürzer"],
    ["a running document run", { status: "running" }, "kürzer"],
    ["a failed document run", { status: "failed" }, "kürzer"],
    ["a document run without a result document", { documentId: undefined }, "kürzer"],
    ["a result whose document is gone", { documentId: uuid(77) }, "kürzer"],
    ["a blank instruction", {}, "   "],
  ] as const)("asks as usual after %s", async (_name, run, text) => {
    const { model, stop, ask } = await withRun(run as Partial<RunRecord> | undefined);
    await model.submit(text);
    expect(ask).toHaveBeenCalledWith(text);
    expect(model.session.state.sources).toHaveLength(0);
    stop();
  });
});

describe("the bar mascot's activity", () => {
  it.each([
    ["a running tool", "running", "ocr", "scanning"],
    ["a tool without a look of its own", "running", "no_such_tool", null],
    ["a finished run", "done", "ocr", null],
  ] as const)("follows %s", async (_name, status, activityTool, expected) => {
    const { model, stop } = await start();
    vi.spyOn(model.ask, "run", "get").mockReturnValue({
      status,
      activityTool,
    } as unknown as RunRecord);
    expect(model.activity).toBe(expected);
    stop();
  });
});

describe("files the program took from a drop on the bar", () => {
  it("hands each drop to the widget once, and adds its granted files inside the bar", async () => {
    const { native, model, stop } = await start(null, async (file) => ({
      context: {
        id: crypto.randomUUID(),
        kind: "text",
        name: file.name,
        capturedAt: "2027-03-01T10:00:00Z",
        hash: file.name,
        scope: "Text",
        text: await file.text(),
        selected: true,
        operations: ["preview", "extract", "ask", "export"],
      },
      warnings: [],
    }));
    await vi.waitFor(() => expect(model.session.state).toBeDefined());
    for (const payload of [{ paths: [] }, { paths: [7] }, { paths: "a.md" }, null]) {
      native.emit("tavro:file-drop", payload);
    }
    expect(model.page.fileDrop.key).toBe(0);
    native.emit("tavro:file-drop", { paths: ["/home/s/Zellatmung.md"] });
    expect(model.page.fileDrop).toEqual({ paths: ["/home/s/Zellatmung.md"], key: 1 });

    native.reply("read_dropped_files", [
      { name: "Zellatmung.md", bytes: btoa("# Zellatmung"), originToken: "tok-1" },
    ]);
    const result = await model.fileDropContext(model.page.fileDrop.paths);
    expect(native.callsOf("read_dropped_files")[0]!.args).toEqual({
      paths: ["/home/s/Zellatmung.md"],
    });
    expect(result).toMatchObject({ name: "Zellatmung.md", kind: "files", added: 1 });
    expect(model.session.state.sources.map((source) => source.context.name)).toEqual([
      "Zellatmung.md",
    ]);
    // Kept inside the bar: the workspace window stays closed.
    expect(native.callsOf("open_workspace")).toHaveLength(0);

    // A drop of only a link that leads nowhere is still taken, and named with its reason.
    native.emit("tavro:file-drop", {
      paths: [],
      skipped: [{ name: "Skript.pdf", reason: "missing" }],
    });
    expect(model.page.fileDrop).toMatchObject({ paths: [], key: 2 });
    const { paths, key: _key, ...leftovers } = model.page.fileDrop;
    await expect(model.fileDropContext(paths, leftovers)).rejects.toThrow(
      /^"\u2068Skript\.pdf\u2069": The file is no longer there/,
    );
    expect(native.callsOf("read_dropped_files")).toHaveLength(1);
    stop();
  });
});

describe("the bar's read of the stored workspace", () => {
  const STORED = JSON.stringify({
    version: 1,
    sources: [{ context: context(1), storedAt: "2027-03-01T10:00:00Z", warnings: [] }],
    documents: [],
    messages: [{ id: "m1", createdAt: "2027-03-01T10:00:00Z", role: "user", text: "Frage" }],
    settings: { onboarded: true, energySaver: true },
  });

  // A bar window that is hidden until `show` is called; the stored file answers a read only
  // when `answer` is called.
  async function startHidden() {
    const native = installNativeDouble({ window: "bar" });
    native.reply("widget_notch", null);
    native.reply("set_widget_hit_regions", { applied: true, platform: "linux" });
    const file = new FakeDraftFile();
    file.text = STORED;
    const store = file.storeFor("bar");
    const plainRead = store.read;
    let answer: () => void = () => undefined;
    const read = vi.fn(
      () =>
        new Promise<string | null>((resolve) => {
          answer = () => void plainRead().then(resolve);
        }),
    );
    store.read = read;
    let visible = false;
    const shownListeners = new Set<() => void>();
    vi.resetModules();
    const { BarPageModel } = await import("./barPageModel");
    const model = new BarPageModel({
      store,
      visibility: {
        visible: () => visible,
        onShown(listener) {
          shownListeners.add(listener);
          return () => shownListeners.delete(listener);
        },
      },
    });
    const stop = model.start();
    await vi.waitFor(() => expect(native.callsOf("widget_notch")).toHaveLength(1));
    await new Promise((resolve) => setTimeout(resolve, 10));
    const show = () => {
      visible = true;
      for (const listener of [...shownListeners]) listener();
    };
    return { native, file, model, stop, read, show, answer: () => answer() };
  }

  it("waits while the bar is hidden, and reads once it comes on screen", async () => {
    const { model, stop, read, show, answer } = await startHidden();
    expect(read).not.toHaveBeenCalled();
    expect(model.session.snapshot().loaded).toBe(false);
    show();
    show();
    expect(read).toHaveBeenCalledTimes(1);
    answer();
    await vi.waitFor(() => expect(model.session.snapshot().loaded).toBe(true));
    expect(model.attachments.map((item) => item.name)).toEqual(["Quelle 1"]);
    expect(model.session.state.settings.energySaver).toBe(true);
    stop();
  });

  it.each([
    ["an activation", "tavro:bar-activated", true],
    ["the pointer on the island", "tavro:widget-hover", true],
    ["a window dragged over the bar", "tavro:window-drag", true],
    ["a window offered", "tavro:window-offer", { token: "6f1c2d3e-4a5b-4c6d-8e7f-8091a2b3c4d5" }],
    ["files dropped on the bar", "tavro:file-drop", { paths: ["/home/s/a.md"] }],
  ])("reads on %s", async (_name, event, payload) => {
    const { native, stop, read } = await startHidden();
    native.emit(event, payload);
    native.emit(event, payload);
    expect(read).toHaveBeenCalledTimes(1);
    stop();
  });

  it.each([
    ["the pointer leaving", "tavro:widget-hover", false],
    ["a window drag ending", "tavro:window-drag", false],
    ["a bad window offer", "tavro:window-offer", { token: "nope" }],
    ["an empty file drop", "tavro:file-drop", { paths: [] }],
    ["the workspace's mascot state", "tavro:avatar-state", { state: "thinking" }],
    ["a save of the workspace window", "tavro:workspace-updated", { windowLabel: "workspace" }],
  ])("does not read on %s", async (_name, event, payload) => {
    const { native, stop, read } = await startHidden();
    native.emit(event, payload);
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(read).not.toHaveBeenCalled();
    stop();
  });

  it("adds a drop that came before the read on top of the stored workspace", async () => {
    const { file, model, stop, read, answer } = await startHidden();
    const adding = model.dropContext({ kind: "text", text: "Mitochondrien liefern Energie." });
    await vi.waitFor(() => expect(read).toHaveBeenCalledTimes(1));
    await new Promise((resolve) => setTimeout(resolve, 10));
    // Nothing was added to the empty state the page starts with, and nothing saved over the file.
    expect(model.session.state.sources).toHaveLength(0);
    expect(file.writes).toBe(0);
    answer();
    await expect(adding).resolves.toMatchObject({ kind: "text", added: 1 });
    expect(model.session.state.sources).toHaveLength(2);
    expect(model.session.state.messages.map((entry) => entry.id)).toEqual(["m1"]);
    await vi.waitFor(() => expect(file.writes).toBe(1), { timeout: 3_000 });
    const saved = JSON.parse(file.text!) as { sources: unknown[]; messages: { id: string }[] };
    expect(saved.sources).toHaveLength(2);
    expect(saved.messages.map((entry) => entry.id)).toEqual(["m1"]);
    stop();
  });

  it("opens the workspace window only after the read, with nothing lost", async () => {
    const { file, native, model, stop, answer } = await startHidden();
    native.reply("open_workspace", null);
    const opening = model.openWorkspaceWindow();
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(native.callsOf("open_workspace")).toHaveLength(0);
    answer();
    await opening;
    expect(native.callsOf("open_workspace")).toHaveLength(1);
    const saved = JSON.parse(file.text!) as { sources: unknown[]; messages: unknown[] };
    expect([saved.sources.length, saved.messages.length]).toEqual([1, 1]);
    stop();
  });
  it("takes back a refused save's error once the save lands, and leaves other errors", async () => {
    const { file, model, stop, show, answer } = await startHidden();
    show();
    answer();
    await vi.waitFor(() => expect(model.session.snapshot().loaded).toBe(true));
    file.busy = true;
    // The widget shows what a drop that could not be stored says.
    await model
      .dropContext({ kind: "text", text: "Abgelegt, während nichts gespeichert wird." })
      .catch(model.showError);
    expect(model.page.error).toMatch(/too many answers|zu viele Antworten/);
    expect(model.page.avatar).toBe("error");
    file.busy = false;
    await vi.waitFor(() => expect(file.writes).toBe(1), { timeout: 3_000 });
    await vi.waitFor(() => expect(model.page.error).toBe(""));
    expect(model.page.avatar).toBe("idle");

    // An error about something else keeps its time, saves or not.
    model.showError(new Error("Die Datei ist leer."));
    model.session.update((state) => ({ ...state, draftPrompt: "Noch eine Frage" }));
    await vi.waitFor(() => expect(file.writes).toBe(2), { timeout: 3_000 });
    expect(model.page.error).toBe("Die Datei ist leer.");
    stop();
  });
});

describe("the bar's language", () => {
  const stored = (language: Settings["language"]) =>
    encodeWorkspace(emptyWorkspace({ ...defaultSettings(), onboarded: true, language }));

  async function startWith(language: Settings["language"], bootLanguage: "de" | "en") {
    const native = installNativeDouble({ window: "bar" });
    native.reply("widget_notch", null);
    native.reply("set_widget_hit_regions", { applied: true, platform: "linux" });
    const file = new FakeDraftFile();
    file.text = stored(language);
    vi.resetModules();
    const i18n = await import("../i18n/language");
    i18n.setLanguage(bootLanguage);
    const { BarPageModel } = await import("./barPageModel");
    const model = new BarPageModel({
      store: file.storeFor("bar"),
      visibility: { visible: () => true, onShown: () => () => undefined },
    });
    const stop = model.start();
    await vi.waitFor(() => expect(model.session.snapshot().loaded).toBe(true));
    // The event subscriptions settle a moment later.
    await new Promise((resolve) => setTimeout(resolve, 10));
    // The workspace window saves a new choice and announces it.
    const choose = async (next: Settings["language"]) => {
      await file.storeFor("workspace").write(stored(next), revisionOf(file.text!));
      native.emit("tavro:workspace-updated", { windowLabel: "workspace" });
      await vi.waitFor(() => expect(model.session.state.settings.language).toBe(next));
    };
    return { i18n, model, stop, choose };
  }

  // The page's storage, where the choice is remembered for the next start.
  const storage = new Map<string, string>();
  beforeEach(() =>
    vi.stubGlobal("localStorage", {
      getItem: (key: string) => storage.get(key) ?? null,
      setItem: (key: string, value: string) => void storage.set(key, value),
    }),
  );
  afterEach(() => {
    storage.clear();
    vi.unstubAllGlobals();
  });

  it.each([
    // stored setting, language the page started in, language after the read
    ["en", "de", "en"],
    ["de", "en", "de"],
    ["system", "de", "de"],
    ["system", "en", "en"],
  ])("follows the stored %s at start (started in %s): %s", async (setting, boot, expected) => {
    const { i18n, stop } = await startWith(setting as Settings["language"], boot as "de" | "en");
    expect(i18n.currentLanguage()).toBe(expected);
    stop();
  });

  it("speaks the language the program tells it while hidden, before its own read", async () => {
    const native = installNativeDouble({ window: "bar" });
    native.reply("widget_notch", null);
    native.reply("set_widget_hit_regions", { applied: true, platform: "linux" });
    const file = new FakeDraftFile();
    file.text = stored("en");
    const store = file.storeFor("bar");
    const read = vi.spyOn(store, "read");
    vi.resetModules();
    const i18n = await import("../i18n/language");
    i18n.setLanguage("de");
    const { BarPageModel } = await import("./barPageModel");
    const model = new BarPageModel({
      store,
      visibility: { visible: () => false, onShown: () => () => undefined },
    });
    const stop = model.start();
    await vi.waitFor(() => expect(native.callsOf("widget_notch")).toHaveLength(1));
    await new Promise((resolve) => setTimeout(resolve, 10));
    for (const payload of [{ locale: "fr" }, "en", null, { locale: "EN" }]) {
      native.emit("tavro:language", payload);
    }
    expect(i18n.currentLanguage()).toBe("de");
    native.emit("tavro:language", { locale: "en" });
    expect(i18n.currentLanguage()).toBe("en");
    // Only the page's own choice is remembered for the next start, and nothing was read.
    expect(i18n.readLanguagePreference()).toBeUndefined();
    expect(read).not.toHaveBeenCalled();
    native.emit("tavro:language", { locale: "de" });
    expect(i18n.currentLanguage()).toBe("de");
    stop();
  });

  it("switches at once when the workspace window changes the setting, and remembers it", async () => {
    const { i18n, stop, choose } = await startWith("de", "de");
    const heard = vi.fn();
    i18n.onLanguageChange(heard);
    await choose("en");
    expect(i18n.currentLanguage()).toBe("en");
    expect(i18n.readLanguagePreference()).toBe("en");
    await choose("de");
    expect(i18n.currentLanguage()).toBe("de");
    expect(heard.mock.calls).toEqual([["en"], ["de"]]);
    stop();
  });
});
