// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installNativeDouble, type NativeDouble } from "../../test/nativeDouble";
import { encodeWorkspace } from "../workspace/codec";
import { parseStoredWorkspace } from "../workspace/parse";
import { FakeDraftFile } from "../workspace/testing/fakeDraftStore";
import { document, message, source } from "../workspace/testing/fixtures";
import { emptyWorkspace, type StoredWorkspace } from "../workspace/types";

type Opened = {
  model: import("./pageModel").WorkspacePageModel;
  file: FakeDraftFile;
  native: NativeDouble | undefined;
  stop: () => void;
};

const opened: Opened[] = [];

// Loads the page model afresh, so the bridge sees the double (or its absence) from the start.
async function openPage(
  options: {
    native?: boolean;
    file?: FakeDraftFile;
    stored?: StoredWorkspace;
    confirm?: (question: string) => boolean;
    search?: string;
    /** Saves never finish: whatever the page changes stays unsaved. */
    slowSaves?: boolean;
    handlers?: Record<string, (args: unknown) => unknown>;
  } = {},
): Promise<Opened> {
  const native =
    options.native === false
      ? undefined
      : installNativeDouble({
          handlers: {
            configure: () => null,
            ai_status: () => ({ providers: [] }),
            report_avatar_state: () => null,
            ...options.handlers,
          },
        });
  vi.resetModules();
  const language = await import("../i18n/language");
  language.setLanguage("de");
  const { WorkspacePageModel } = await import("./pageModel");
  const file = options.file ?? new FakeDraftFile();
  if (options.stored !== undefined) file.text = encodeWorkspace(options.stored);
  const store = file.storeFor("workspace");
  if (options.slowSaves) store.write = () => new Promise(() => {});
  const model = new WorkspacePageModel({
    store,
    confirm: options.confirm ?? (() => true),
    search: options.search ?? "",
  });
  const stop = model.start();
  await vi.waitFor(() => expect(model.session.snapshot().loaded).toBe(true));
  const page = { model, file, native, stop };
  opened.push(page);
  return page;
}

function onboarded(state: StoredWorkspace): StoredWorkspace {
  return { ...state, settings: { ...state.settings, onboarded: true } };
}

beforeEach(() => localStorage.clear());

afterEach(() => {
  vi.restoreAllMocks();
  for (const page of opened.splice(0)) page.stop();
  vi.useRealTimers();
});

describe("settings reach the native side", () => {
  it("sends configure once after loading and again when the language changes", async () => {
    const { model, native } = await openPage();
    await vi.waitFor(() => expect(native!.callsOf("configure")).toHaveLength(1));
    expect(native!.callsOf("configure")[0]!.args).toEqual({
      settings: { ...emptyWorkspace().settings, locale: "de" },
    });

    model.updateSettings({ language: "en" });
    await vi.waitFor(() => expect(native!.callsOf("configure")).toHaveLength(2));
    expect(native!.callsOf("configure")[1]!.args.settings).toMatchObject({
      language: "en",
      locale: "en",
    });
    expect(globalThis.document.documentElement.lang).toBe("en");
    expect(globalThis.document.title).toBe("Tavro \u2014 Your AI study assistant");
    expect(localStorage.getItem("tavro.language")).toBe("en");

    // A change of something else sends the whole record again, once.
    model.updateSettings({ theme: "dark" });
    await vi.waitFor(() => expect(native!.callsOf("configure")).toHaveLength(3));
    expect(globalThis.document.documentElement.dataset.theme).toBe("dark");
  });

  it("stores a new shortcut only after the native side accepted it", async () => {
    const { model, native } = await openPage();
    native!.fail("configure", { code: "SHORTCUT_UNAVAILABLE", message: "Belegt." });
    await expect(model.changeShortcut("CommandOrControl+Shift+K")).rejects.toMatchObject({
      code: "SHORTCUT_UNAVAILABLE",
    });
    expect(model.workspace.settings.shortcut).toBe("CommandOrControl+Shift+D");
    await model.changeShortcut("CommandOrControl+Shift+K");
    expect(model.workspace.settings.shortcut).toBe("CommandOrControl+Shift+K");
  });

  it("sends nothing in the browser preview", async () => {
    const { model } = await openPage({ native: false });
    model.updateSettings({ language: "en" });
    expect(model.workspace.settings.language).toBe("en");
  });
});

describe("notices", () => {
  it("clear themselves and let the mascot settle", async () => {
    const { model } = await openPage({ native: false });
    vi.useFakeTimers();
    model.showNotice("Gespeichert.");
    expect(model.page).toMatchObject({ notice: "Gespeichert.", avatar: "success" });
    vi.advanceTimersByTime(4_199);
    expect(model.page.notice).toBe("Gespeichert.");
    vi.advanceTimersByTime(1);
    expect(model.page).toMatchObject({ notice: "", avatar: "idle" });

    model.showError(new Error("Kaputt."));
    vi.advanceTimersByTime(8_999);
    expect(model.page).toMatchObject({ error: "Kaputt.", avatar: "error" });
    vi.advanceTimersByTime(1);
    expect(model.page).toMatchObject({ error: "", avatar: "idle" });
  });

  it("leave the mascot alone while a run is active", async () => {
    const { model } = await openPage({ native: false });
    vi.useFakeTimers();
    vi.spyOn(model.ask, "active", "get").mockReturnValue(true);
    model.showNotice("Kopiert.");
    expect(model.page.avatar).toBe("idle");
    model.showError(new Error("Kaputt."));
    vi.advanceTimersByTime(9_000);
    expect(model.page).toMatchObject({ error: "", avatar: "error" });
  });
  it("take back a failed save's error as soon as the save lands", async () => {
    const { model, file } = await openPage({ native: false });
    vi.useFakeTimers();
    file.busy = true;
    model.session.update((state) => ({ ...state, draftPrompt: "Was ist ATP?" }));
    await vi.advanceTimersByTimeAsync(500);
    expect(model.page).toMatchObject({ error: expect.stringMatching(/zu viele Antworten/) });
    file.busy = false;
    // The next try comes within a second, long before the error's own nine seconds.
    await vi.advanceTimersByTimeAsync(1_000);
    expect(parseStoredWorkspace(file.text!).draftPrompt).toBe("Was ist ATP?");
    expect(model.page).toMatchObject({ error: "", avatar: "idle" });
  });
});

describe("AI keys", () => {
  it("announces a disconnection only when the student removed a key, never for a refused one", async () => {
    const { model, native } = await openPage();
    native!.handle("set_ai_key", () => null);
    await model.connectAi("gemini", "AIza-falsch");
    expect(model.page.notice).toBe("");
    await model.connectAi("gemini", null, "refused");
    expect(model.page.notice).toBe("");
    await model.connectAi("gemini", "AIza-richtig");
    model.aiReady("gemini");
    expect(model.page.notice).toBe("Verbunden – Tavro ist startklar.");
    model.dismissToast();
    await model.connectAi("gemini", null, "disconnected");
    expect(model.page.notice).toBe("Verbindung getrennt.");
  });
});

describe("copying", () => {
  it.each([
    ["works", () => Promise.resolve(), { notice: "Kopiert.", error: "" }],
    [
      "is refused",
      () => Promise.reject(new Error("denied")),
      { notice: "", error: "Die Zwischenablage ist nicht verfügbar." },
    ],
  ])("tells the student when the clipboard %s", async (_, writeText, shown) => {
    const { model } = await openPage({ native: false });
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    await model.copyText("Zitat");
    expect(model.page).toMatchObject(shown);
  });
});

describe("opening a result from the bar", () => {
  it("opens it as soon as this page has it", async () => {
    const { model } = await openPage({ stored: onboarded(emptyWorkspace()) });
    vi.useFakeTimers();
    const result = document(1);
    const opening = model.openDocument(result.id);
    await vi.advanceTimersByTimeAsync(200);
    expect(model.page.view).toBe("home");
    model.session.update((state) => ({ ...state, documents: [result] }));
    await vi.advanceTimersByTimeAsync(40);
    await opening;
    expect(model.page).toMatchObject({ view: "result", openDocumentId: result.id });
  });

  it("takes the stored workspace when this page has no change of its own", async () => {
    const { model, file } = await openPage({ stored: onboarded(emptyWorkspace()) });
    vi.useFakeTimers();
    model.openSettings();
    const result = document(2);
    const stored = parseStoredWorkspace(file.text!);
    // The bar saved, but this window has not heard of it yet.
    file.text = encodeWorkspace({ ...stored, documents: [result], resultIds: [result.id] });
    const opening = model.openDocument(result.id);
    await vi.advanceTimersByTimeAsync(4_200);
    await opening;
    expect(model.page).toMatchObject({
      view: "result",
      openDocumentId: result.id,
      settingsOpen: false,
    });
    expect(model.workspace.documents.map((doc) => doc.id)).toEqual([result.id]);
  });

  it("explains that the result has not arrived when this page has unsaved changes", async () => {
    const { model, file } = await openPage({
      stored: onboarded(emptyWorkspace()),
      slowSaves: true,
    });
    vi.useFakeTimers();
    model.setAskText("Noch nicht gespeichert");
    const result = document(3);
    file.text = encodeWorkspace({ ...onboarded(emptyWorkspace()), documents: [result] });
    const opening = model.openDocument(result.id);
    await vi.advanceTimersByTimeAsync(4_200);
    await opening;
    expect(model.page.view).toBe("home");
    expect(model.page.error).toBe(
      "Das Ergebnis ist in diesem Fenster noch nicht angekommen. Sichere deine Fassung und lade den aktuellen Stand neu.",
    );
    expect(model.workspace.draftPrompt).toBe("Noch nicht gespeichert");
  });
});

describe("events from the native side", () => {
  it("selects a source the bar added and focuses the ask field", async () => {
    const added = source(1);
    added.context.selected = false;
    const { model, native } = await openPage({
      stored: onboarded({ ...emptyWorkspace(), sources: [added] }),
    });
    native!.emit("tavro:open-source", { sourceId: added.context.id });
    await vi.waitFor(() => expect(model.workspace.activeSource).toBe(added.context.id));
    expect(model.workspace.sources[0]!.context.selected).toBe(true);
  });

  it("opens the settings with the stored ask text on show-panel", async () => {
    const { model, native, file } = await openPage({ stored: onboarded(emptyWorkspace()) });
    file.text = encodeWorkspace({ ...onboarded(emptyWorkspace()), draftPrompt: "Aus der Leiste" });
    native!.emit("tavro:show-panel", { panel: "settings" });
    await vi.waitFor(() => expect(model.page.settingsOpen).toBe(true));
    expect(model.page.askText).toBe("Aus der Leiste");
  });
});

describe("sources a finished result left unattached", () => {
  function storedWithDetached(): StoredWorkspace {
    const detached = source(2);
    detached.context.selected = false;
    return onboarded({ ...emptyWorkspace(), sources: [source(1), detached, source(3)] });
  }

  it("are attached again and become the active source", async () => {
    const { model } = await openPage({ stored: storedWithDetached() });
    model.attachSource(source(2).context.id);
    expect(model.workspace.sources.map((entry) => entry.context.selected)).toEqual([
      true,
      true,
      true,
    ]);
    expect(model.workspace.activeSource).toBe(source(2).context.id);
  });

  it("are removed like attached ones, and an unknown id changes nothing", async () => {
    const { model } = await openPage({ stored: storedWithDetached() });
    const before = model.workspace;
    model.attachSource(source(9).context.id);
    expect(model.workspace).toBe(before);
    model.removeSource(source(2).context.id);
    expect(model.workspace.sources.map((entry) => entry.context.id)).toEqual([
      source(1).context.id,
      source(3).context.id,
    ]);
  });
});

describe("opening an earlier conversation", () => {
  it("focuses the chat's ask field, also when the view's code comes after the focus was due", async () => {
    const conversation = "c-1";
    const { model } = await openPage({
      stored: onboarded({
        ...emptyWorkspace(),
        messages: [message("m-1", "2027-03-01T10:00:00Z", conversation)],
      }),
    });
    vi.useFakeTimers();
    const homeField = globalThis.document.createElement("textarea");
    const chatField = globalThis.document.createElement("textarea");
    globalThis.document.body.append(homeField, chatField);
    try {
      model.registerAskField(homeField);
      model.openConversation(conversation);
      // The home view's field goes with the view; the chat's has not come yet.
      model.registerAskField(null);
      vi.advanceTimersByTime(1_000);
      expect(globalThis.document.activeElement).toBe(globalThis.document.body);
      model.registerAskField(chatField);
      expect(globalThis.document.activeElement).toBe(chatField);
      // Given once: a field that comes later is left as it is.
      chatField.blur();
      model.registerAskField(null);
      model.registerAskField(homeField);
      expect(globalThis.document.activeElement).toBe(globalThis.document.body);
    } finally {
      vi.useRealTimers();
      homeField.remove();
      chatField.remove();
    }
  });
});

describe("Escape on the page", () => {
  const press = (target: EventTarget = window) =>
    target.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));

  it("steps back from a conversation to a new one on the home view", async () => {
    const conversation = "c-1";
    const { model } = await openPage({
      stored: onboarded({
        ...emptyWorkspace(),
        messages: [message("m-1", "2027-03-01T10:00:00Z", conversation)],
      }),
    });
    model.openConversation(conversation);
    expect(model.page.view).toBe("chat");
    press();
    expect(model.page.view).toBe("home");
    expect(model.page.conversationId).not.toBe(conversation);
  });

  it("only leaves a text field, and does nothing while the introduction is open", async () => {
    const { model } = await openPage();
    expect(model.page.introOpen).toBe(true);
    model.openSettings();
    press();
    expect(model.page.settingsOpen).toBe(true);

    model.finishIntroduction();
    const field = globalThis.document.createElement("textarea");
    globalThis.document.body.append(field);
    field.focus();
    press(field);
    expect(globalThis.document.activeElement).not.toBe(field);
    expect(model.page.settingsOpen).toBe(true);
    press();
    expect(model.page.settingsOpen).toBe(false);
    field.remove();
  });
});

describe("the introduction", () => {
  it("opens once for a new workspace and stays closed after Skip across a reload", async () => {
    const file = new FakeDraftFile();
    const first = await openPage({ file });
    expect(first.model.page.introOpen).toBe(true);
    first.model.finishIntroduction();
    await first.model.session.saveNow();
    first.stop();

    const again = await openPage({ file });
    expect(again.model.workspace.settings.onboarded).toBe(true);
    expect(again.model.page.introOpen).toBe(false);
  });

  it("opens in the browser preview only when asked for", async () => {
    expect((await openPage({ native: false })).model.page.introOpen).toBe(false);
    expect((await openPage({ native: false, search: "?onboarding" })).model.page.introOpen).toBe(
      true,
    );
  });
});

describe("deleting", () => {
  const results = [document(1), document(2)];
  const kept = document(3);
  const stored = onboarded({
    ...emptyWorkspace(),
    sources: [source(1), source(2)],
    documents: [...results, kept],
    resultIds: results.map((doc) => doc.id),
    messages: [message("m-1", "2027-03-01T10:00:00Z", "c-1")],
    pendingReview: document(4),
  });

  it("the history keeps every source and the documents that are not results", async () => {
    const { model, file } = await openPage({ stored });
    await model.clearHistory();
    const saved = parseStoredWorkspace(file.text!);
    expect(saved.sources).toHaveLength(2);
    expect(saved.documents.map((doc) => doc.id)).toEqual([kept.id]);
    expect(saved.messages).toEqual([]);
    expect(saved.resultIds ?? []).toEqual([]);
    expect(saved.pendingReview).toBeUndefined();
    expect(model.page).toMatchObject({ notice: "Verlauf gelöscht.", deleting: false });
  });

  it("asks first and does nothing when declined", async () => {
    const { model, file } = await openPage({ stored, confirm: () => false });
    const before = file.text;
    await model.clearEverything();
    await model.clearHistory();
    expect(file.text).toBe(before);
  });

  it("everything leaves the empty workspace with the settings", async () => {
    const { model, file } = await openPage({ stored });
    model.updateSettings({ theme: "dark" });
    await model.clearEverything();
    const saved = parseStoredWorkspace(file.text!);
    expect(saved).toMatchObject({ sources: [], documents: [], messages: [] });
    expect(saved.settings.theme).toBe("dark");
    expect(model.page.notice).toBe("Alles gelöscht.");
  });

  it("a failed save keeps the reduced page and says so", async () => {
    const { model, file } = await openPage({ stored });
    // Another window changed the message the deletion removes: a conflict.
    const changed = { ...message("m-1", "2027-03-01T10:00:00Z", "c-1"), text: "Anderes Fenster" };
    file.text = encodeWorkspace({ ...parseStoredWorkspace(file.text!), messages: [changed] });
    await model.clearHistory();
    expect(model.workspace.messages).toEqual([]);
    expect(model.page.error).toMatch(
      /^Im Fenster entfernt; das dauerhafte Löschen ist fehlgeschlagen\. ./,
    );
    expect(model.page.deleting).toBe(false);
  });
});

describe("retention and updates", () => {
  it("refuses a period that is not offered and saves a valid one at once", async () => {
    const { model, file } = await openPage({ stored: onboarded(emptyWorkspace()) });
    await expect(model.setRetention(14)).rejects.toThrow("Ungültige Aufbewahrungsdauer.");
    await model.setRetention(30);
    expect(parseStoredWorkspace(file.text!).settings.localRetentionDays).toBe(30);
  });

  it("refuses to prepare an update while a run is active", async () => {
    const { model } = await openPage({ stored: onboarded(emptyWorkspace()) });
    vi.spyOn(model.ask, "active", "get").mockReturnValue(true);
    await expect(model.prepareUpdate()).rejects.toThrow(
      "Lass Tavro die laufende Aufgabe erst fertig machen.",
    );
  });
});

describe("the bar's mascot", () => {
  it("hears the first state and each change once, and a refusal is shrugged off", async () => {
    const { model, native } = await openPage({ stored: onboarded(emptyWorkspace()) });
    native!.fail("report_avatar_state", { code: "NATIVE_STATE", message: "kaputt" });
    model.showNotice("ok");
    model.setDragging(true);
    model.setDragging(true);
    await vi.waitFor(() =>
      expect(native!.callsOf("report_avatar_state").map((call) => call.args)).toEqual([
        { state: "idle" },
        { state: "success" },
        { state: "receivingContext" },
      ]),
    );
  });
});

describe("files an end left unread", () => {
  it("are named once at the next start and their note is removed", async () => {
    const stored = onboarded({
      ...emptyWorkspace(),
      sources: [source(1)],
      readingFiles: { one: ["Skript.pdf"], two: ["Folien.pdf", "Übung.docx"] },
    });
    const { model, file } = await openPage({ stored });
    await vi.waitFor(() =>
      expect(model.page.error).toBe(
        "„\u2068Skript.pdf\u2069“, „\u2068Folien.pdf\u2069“, „\u2068Übung.docx\u2069“ wurden noch eingelesen, als Tavro beendet wurde, und fehlen deshalb. Füge die Dateien bitte noch einmal hinzu.",
      ),
    );
    await vi.waitFor(() => expect(parseStoredWorkspace(file.text!).readingFiles).toBeUndefined());
    expect(parseStoredWorkspace(file.text!).sources).toEqual([source(1)]);
    const again = await openPage({ file });
    expect(again.model.page.error).toBe("");
  });
});

describe("what the last end left undone", () => {
  it("has the ask handler keep its held question before the page writes at the program's end", async () => {
    const { model, native } = await openPage({ stored: onboarded(emptyWorkspace()) });
    const ending = vi.spyOn(model.ask, "programEnding");
    native!.emit("tavro:flush-workspace", null);
    expect(ending).toHaveBeenCalledTimes(1);
    await vi.waitFor(() =>
      expect(native!.callsOf("workspace_flushed").map((call) => call.args)).toEqual([
        { written: true },
      ]),
    );
  });

  it("gives a held question back into the ask field ahead of the draft, once, and sends nothing", async () => {
    const stored = onboarded({
      ...emptyWorkspace(),
      draftPrompt: "Entwurf",
      heldQuestions: {
        k: { text: "Was zeigt das Foto?", sentAt: "2026-01-01T10:00:00Z", waitsFor: ["foto.jpg"] },
      },
    });
    const { model, file, native } = await openPage({ stored });
    await vi.waitFor(() =>
      expect(model.page.error).toBe(
        "Deine Frage wartete noch auf „\u2068foto.jpg\u2069“ und wurde nicht mehr beantwortet, weil Tavro beendet wurde. Sie steht wieder im Eingabefeld – sende sie erneut, wenn du möchtest.",
      ),
    );
    expect(model.page.askText).toBe("Was zeigt das Foto?\n\nEntwurf");
    await vi.waitFor(() => {
      const saved = parseStoredWorkspace(file.text!);
      expect(saved.heldQuestions).toBeUndefined();
      expect(saved.draftPrompt).toBe("Was zeigt das Foto?\n\nEntwurf");
    });
    expect(model.workspace.messages).toEqual([]);
    expect(native!.callsOf("start_local_ai")).toEqual([]);
    const again = await openPage({ file });
    expect(again.model.page.askText).toBe("Was zeigt das Foto?\n\nEntwurf");
    expect(again.model.page.error).toBe("");
  });

  it.each([
    [
      "unsaved",
      "Deine letzten Änderungen konnten beim Beenden von Tavro nicht gespeichert werden. Du siehst den zuletzt gespeicherten Stand.",
    ],
    [
      true,
      "Deine letzten Änderungen konnten beim Beenden von Tavro nicht gespeichert werden. Du siehst den zuletzt gespeicherten Stand.",
    ],
    [
      "unanswered",
      "Tavro wurde beendet, bevor bestätigt war, dass deine letzten Änderungen gespeichert sind. Was du kurz vor dem Ende getan hast, fehlt vielleicht.",
    ],
  ])(
    "says first what the last end (%j) could not store, with what else it left",
    async (note, said) => {
      let left: unknown = note;
      const handlers = {
        take_unsaved_end: () => {
          const was = left;
          left = null;
          return was;
        },
      };
      const stored = onboarded({ ...emptyWorkspace(), readingFiles: { one: ["Skript.pdf"] } });
      const { model, file } = await openPage({ stored, handlers });
      await vi.waitFor(() =>
        expect(model.page.error).toBe(
          `${said} „\u2068Skript.pdf\u2069“ wurde noch eingelesen, als Tavro beendet wurde, und fehlt deshalb. Füge die Datei bitte noch einmal hinzu.`,
        ),
      );
      await vi.waitFor(() => expect(parseStoredWorkspace(file.text!).readingFiles).toBeUndefined());
      // Said once: the next start says nothing.
      const again = await openPage({ file, handlers });
      await Promise.resolve();
      expect(again.model.page.error).toBe("");
    },
  );

  it.each([
    [
      "a failed last write, with nothing stored",
      "unsaved",
      null,
      "Deine letzten Änderungen konnten beim Beenden von Tavro nicht gespeichert werden, und es war kein gespeicherter Stand vorhanden.",
    ],
    [
      "the student's version kept over another program's copy",
      { note: null, keptAside: "/daten/workspace-replaced-20260301-101500.enc" },
      onboarded(emptyWorkspace()),
      "Beim Beenden hatte ein anderes Programm die gespeicherte Datei deines Arbeitsbereichs ersetzt. Tavro hat deine Fassung gespeichert und die andere Kopie aufbewahrt unter: /daten/workspace-replaced-20260301-101500.enc",
    ],
    [
      "both",
      { note: "unanswered", keptAside: "/daten/workspace-replaced-1.enc" },
      onboarded(emptyWorkspace()),
      "Tavro wurde beendet, bevor bestätigt war, dass deine letzten Änderungen gespeichert sind. Was du kurz vor dem Ende getan hast, fehlt vielleicht. Beim Beenden hatte ein anderes Programm die gespeicherte Datei deines Arbeitsbereichs ersetzt. Tavro hat deine Fassung gespeichert und die andere Kopie aufbewahrt unter: /daten/workspace-replaced-1.enc",
    ],
  ])("says only what is true of the last end: %s", async (_, note, stored, said) => {
    const handlers = { take_unsaved_end: () => note };
    const { model } = await openPage({ stored: stored ?? undefined, handlers });
    await vi.waitFor(() => expect(model.page.error).toBe(said));
    expect(model.page.error).not.toMatch(/zuletzt gespeicherten Stand/);
  });
});
