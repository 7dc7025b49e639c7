import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setLanguage } from "../i18n/language";
import { encodeWorkspace } from "./codec";
import { parseStoredWorkspace } from "./parse";
import {
  AUTOSAVE_DELAY_MS,
  cannotSave,
  LOAD_FAILURES_SHOWN,
  RETRY_DELAYS_MS,
  STREAM_SAVE_MS,
  TAKE_OVER_SPACING_MS,
  WorkspaceSession,
} from "./session";
import { SourceIntake } from "../sources/intake";
import type { ImportResult } from "../sources/engine";
import { FakeDraftFile, nodeSha256 } from "./testing/fakeDraftStore";
import { context, document, message, source, uuid } from "./testing/fixtures";
import { emptyWorkspace, type StoredWorkspace } from "./types";

setLanguage("de");

type Page = { session: WorkspaceSession; errors: string[]; notices: string[] };

/**
 * `lag`: how long the page takes to hear the other window's save (its event is in flight);
 * "spaced": the page hears it as the program's event, taken over at most every few seconds.
 */
function openPage(
  file: FakeDraftFile,
  windowLabel: "bar" | "workspace",
  lag: number | "spaced" = 0,
): Page {
  const errors: string[] = [];
  const notices: string[] = [];
  const session = new WorkspaceSession({
    store: file.storeFor(windowLabel),
    windowLabel,
    hash: nodeSha256,
    signal: file.signalFor(windowLabel),
    onError: (text) => errors.push(text),
    onNotice: (text) => notices.push(text),
  });
  session.listen();
  file.onUpdated((payload) => {
    if (lag === "spaced") session.otherWindowSavedSoon(payload);
    else if (lag === 0) void session.otherWindowSaved(payload);
    else setTimeout(() => void session.otherWindowSaved(payload), lag);
  });
  return { session, errors, notices };
}

const withPrompt = (prompt: string) => (state: StoredWorkspace) => ({
  ...state,
  draftPrompt: prompt,
});

async function settle(ms = AUTOSAVE_DELAY_MS): Promise<void> {
  await vi.advanceTimersByTimeAsync(ms);
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe("autosave", () => {
  it("writes once, 450 ms after the last of a run of quick changes", async () => {
    const file = new FakeDraftFile();
    const { session } = openPage(file, "workspace");
    await session.load();
    for (const prompt of ["W", "Wa", "Was", "Was i", "Was ist"]) {
      session.update(withPrompt(prompt));
      await settle(200);
    }
    expect(file.writes).toBe(0);
    expect(session.snapshot().status).toBe("saving");
    await settle(250);
    expect(file.writes).toBe(1);
    expect(parseStoredWorkspace(file.text!).draftPrompt).toBe("Was ist");
    expect(session.snapshot().status).toBe("saved");
  });

  it("writes nothing for a change back to the saved text", async () => {
    const file = new FakeDraftFile();
    const { session } = openPage(file, "workspace");
    await session.load();
    session.update(withPrompt("a"));
    await settle();
    expect(file.writes).toBe(1);
    session.update(withPrompt("ab"));
    await settle(100);
    session.update(withPrompt("a"));
    await settle(1_000);
    expect(file.writes).toBe(1);
    expect(session.snapshot().status).toBe("saved");
  });

  it("never writes before the workspace is loaded, nor after a failed load", async () => {
    const file = new FakeDraftFile();
    file.text = "{kaputt";
    const { session, errors } = openPage(file, "workspace");
    session.update(withPrompt("früh"));
    expect(await session.load()).toBe(false);
    session.update(withPrompt("spät"));
    await settle(1_000);
    expect(file.text).toBe("{kaputt");
    expect(session.snapshot()).toMatchObject({ loaded: false, status: "error" });
    expect(errors).toEqual(["Der lokale Speicher ist nicht kompatibel."]);
  });
});

describe("a stored workspace that cannot be used", () => {
  const damaged = { code: "STORE_AUTHENTICATION", message: "nicht authentifiziert" };

  it.each<[string, (file: FakeDraftFile) => void]>([
    ["a file that does not open", (file) => (file.readFailure = damaged)],
    ["a text the page cannot take", (file) => (file.text = '{"version":2}')],
    [
      "a file whose key is gone from the keychain",
      (file) => (file.readFailure = { code: "WORKSPACE_KEY_MISSING", message: "Schlüssel fehlt" }),
    ],
    [
      "a folder in the file's place",
      (file) => (file.readFailure = { code: "STORE_NOT_FILE", message: "ein Ordner" }),
    ],
  ])("%s is set aside; the page starts empty, the other window follows", async (_, damage) => {
    const file = new FakeDraftFile();
    damage(file);
    const bar = openPage(file, "bar");
    const workspace = openPage(file, "workspace");
    expect(await bar.session.load()).toBe(false);
    expect(await workspace.session.load()).toBe(false);
    expect(workspace.session.canSetAside()).toBe(true);
    expect(file.writesTried).toBe(0);

    expect(await workspace.session.setAsideAndStart()).toBe("/daten/workspace-damaged-1.enc");
    expect(file.keptAside).toHaveLength(1);
    expect(workspace.session.snapshot()).toMatchObject({ loaded: true, damaged: false });
    expect(workspace.session.state.settings.onboarded).toBe(true);
    await settle();
    expect(bar.session.snapshot().loaded).toBe(true);
    workspace.session.update(withPrompt("neu"));
    await settle();
    expect(parseStoredWorkspace(file.text!).draftPrompt).toBe("neu");
    expect(bar.session.state.draftPrompt).toBe("neu");
  });

  it("puts a restored backup in its place and saves it at once", async () => {
    const file = new FakeDraftFile();
    file.readFailure = damaged;
    const { session } = openPage(file, "workspace");
    await session.load();
    const backup = { ...emptyWorkspace(), sources: [source(1)], draftPrompt: "gesichert" };
    await session.setAsideAndStart(backup);
    expect(parseStoredWorkspace(file.text!)).toMatchObject({ draftPrompt: "gesichert" });
    expect(session.snapshot()).toMatchObject({ loaded: true, status: "saved" });
  });

  it("keeps a file that became readable meanwhile, and offers nothing for a keyring failure", async () => {
    const file = new FakeDraftFile();
    file.text = '{"version":2}';
    const { session } = openPage(file, "workspace");
    await session.load();
    file.text = encodeWorkspace(emptyWorkspace());
    await expect(session.setAsideAndStart()).rejects.toMatchObject({
      code: "WORKSPACE_CHANGED_OUTSIDE",
    });
    expect(session.snapshot().loaded).toBe(false);
    expect(file.keptAside).toEqual([]);

    const locked = new FakeDraftFile();
    locked.readFailure = { code: "KEYCHAIN_UNAVAILABLE", message: "gesperrt" };
    const other = openPage(locked, "workspace");
    expect(await other.session.load()).toBe(false);
    expect(other.session.canSetAside()).toBe(false);
  });
});

describe("two windows over one draft", () => {
  it("takes the other window's save silently when it has no changes of its own", async () => {
    const file = new FakeDraftFile();
    const bar = openPage(file, "bar");
    const workspace = openPage(file, "workspace");
    await bar.session.load();
    await workspace.session.load();
    bar.session.update(withPrompt("aus der Leiste"));
    await settle();
    expect(workspace.session.state.draftPrompt).toBe("aus der Leiste");
    expect(workspace.session.snapshot().status).toBe("saved");
    // Its next own change is written on top of the taken-over revision.
    workspace.session.update(withPrompt("im Fenster"));
    await settle();
    expect(workspace.errors).toEqual([]);
    expect(parseStoredWorkspace(file.text!).draftPrompt).toBe("im Fenster");
    expect(bar.session.state.draftPrompt).toBe("im Fenster");
  });

  it("stops saving with the conflict text when it has changes of its own", async () => {
    const file = new FakeDraftFile();
    const bar = openPage(file, "bar");
    const workspace = openPage(file, "workspace");
    await bar.session.load();
    await workspace.session.load();
    workspace.session.update(withPrompt("meine Fassung"));
    await bar.session.saveNow({ ...bar.session.state, draftPrompt: "andere Fassung" });
    await settle();
    const stored = file.text;
    expect(workspace.session.snapshot()).toMatchObject({
      status: "conflict",
      savingEnabled: false,
    });
    expect(workspace.errors[0]).toMatch(/^Ein anderes Tavro-Fenster hat inzwischen gespeichert/);
    expect(workspace.session.state.draftPrompt).toBe("meine Fassung");
    workspace.session.update(withPrompt("weiter getippt"));
    await settle(2_000);
    expect(file.text).toBe(stored);
  });

  it("says another program changed the file, merges nothing with it and overwrites nothing", async () => {
    const file = new FakeDraftFile();
    const bar = openPage(file, "bar");
    const workspace = openPage(file, "workspace");
    await bar.session.load();
    await workspace.session.load();
    workspace.session.update((state) => ({
      ...state,
      messages: [message(uuid(1), "2026-03-01T10:00:00.000Z")],
    }));
    await settle();
    const older = file.text!;
    workspace.session.update((state) => ({
      ...state,
      messages: [...state.messages, message(uuid(2), "2026-03-01T10:01:00.000Z")],
    }));
    await settle();
    // A synchronised folder puts the older copy back; then a source is added, no text typed:
    // merged as a window's save, the copy's missing message would count as removed.
    file.replaceOutside(older);
    workspace.session.update((state) => ({ ...state, sources: [source(3)] }));
    await settle();
    expect(file.text).toBe(older);
    expect(workspace.session.snapshot()).toMatchObject({
      status: "conflict",
      savingEnabled: false,
      changedOutside: true,
    });
    expect(workspace.errors).toEqual([
      expect.stringMatching(
        /^Die gespeicherte Datei deines Arbeitsbereichs wurde von einem anderen Programm geändert/,
      ),
    ]);
    expect(workspace.session.state.messages.map((entry) => entry.id)).toEqual([uuid(1), uuid(2)]);
    // The other window meets the same file and says the same.
    await expect(
      bar.session.saveNow({ ...bar.session.state, draftPrompt: "aus der Leiste" }),
    ).rejects.toMatchObject({ code: "WORKSPACE_CHANGED_OUTSIDE" });
    expect(bar.session.snapshot()).toMatchObject({ status: "conflict", changedOutside: true });
    expect(bar.errors).toEqual([expect.stringMatching(/anderen Programm/)]);
    expect(file.text).toBe(older);

    await workspace.session.loadCurrentState();
    expect(workspace.session.snapshot()).toMatchObject({ status: "saved", changedOutside: false });
    workspace.session.update(withPrompt("weiter"));
    await settle();
    expect(parseStoredWorkspace(file.text!).draftPrompt).toBe("weiter");
  });

  it("keeps saving its typing after the other window added a source", async () => {
    const file = new FakeDraftFile();
    const bar = openPage(file, "bar");
    const workspace = openPage(file, "workspace");
    await bar.session.load();
    await workspace.session.load();
    workspace.session.update(withPrompt("meine Fass"));
    await bar.session.saveNow({
      ...bar.session.state,
      sources: [source(1)],
      activeSource: source(1).context.id,
    });
    workspace.session.update(withPrompt("meine Fassung"));
    await settle(2_000);
    expect(workspace.errors).toEqual([]);
    expect(workspace.session.snapshot()).toMatchObject({ status: "saved", savingEnabled: true });
    const stored = parseStoredWorkspace(file.text!);
    expect(stored.draftPrompt).toBe("meine Fassung");
    expect(stored.sources).toEqual([source(1)]);
    // A change of the same thing on both sides is still the student's choice.
    workspace.session.update(withPrompt("noch eine Fassung"));
    await bar.session.saveNow({ ...bar.session.state, draftPrompt: "Fassung der Leiste" });
    await settle(2_000);
    expect(workspace.session.snapshot().status).toBe("conflict");
    expect(parseStoredWorkspace(file.text!).draftPrompt).toBe("Fassung der Leiste");
  });

  it("merges after its own write met the other window's newer revision", async () => {
    const file = new FakeDraftFile();
    const { session, errors } = openPage(file, "workspace");
    await session.load();
    session.update(withPrompt("erste"));
    await settle();
    // Written behind the page's back, with no announcement: only the refused write tells.
    file.text = encodeWorkspace({ ...parseStoredWorkspace(file.text!), sources: [source(2)] });
    session.update(withPrompt("zweite"));
    await settle(2_000);
    expect(errors).toEqual([]);
    expect(session.snapshot().status).toBe("saved");
    expect(parseStoredWorkspace(file.text!)).toMatchObject({
      draftPrompt: "zweite",
      sources: [source(2)],
    });
  });

  it("after loading the current state with nothing stored, the next save succeeds", async () => {
    const file = new FakeDraftFile();
    const { session, errors, notices } = openPage(file, "workspace");
    await session.load();
    // Another window wrote and the file went away again (deleted by other means).
    file.text = encodeWorkspace({ ...session.state, draftPrompt: "fremd" });
    session.update(withPrompt("eigen"));
    await settle();
    expect(session.snapshot().status).toBe("conflict");
    file.text = null;
    await session.loadCurrentState();
    expect(notices).toContain("Aktueller Stand geladen.");
    session.update(withPrompt("neu"));
    await settle();
    expect(session.snapshot().status).toBe("saved");
    expect(parseStoredWorkspace(file.text!).draftPrompt).toBe("neu");
    expect(errors).toHaveLength(1);
  });

  it("2,500 results made one after another still give a workspace that loads", async () => {
    const file = new FakeDraftFile();
    const { session } = openPage(file, "workspace");
    await session.load();
    for (let n = 0; n < 2_500; n += 1) {
      const made = document(n);
      session.update((state) => ({
        ...state,
        documents: [...state.documents, made],
        resultIds: [...(state.resultIds ?? []), made.id],
      }));
      if (n % 500 === 499) await settle();
    }
    await settle();
    const reopened = openPage(file, "bar");
    expect(await reopened.session.load()).toBe(true);
    expect(reopened.session.state.resultIds).toHaveLength(2_000);
  });
});

describe("additions from both windows, whichever saves first", () => {
  const dropped = (state: StoredWorkspace) => ({
    ...state,
    sources: [...state.sources, source(7)],
    activeSource: source(7).context.id,
  });

  it.each([
    ["the workspace's prompt lands first", "workspace"],
    ["the bar's drop lands first", "bar"],
  ])("keeps the drop and the prompt when %s", async (_name, first) => {
    const file = new FakeDraftFile();
    // Each window hears the other's save only later, as over the native event.
    const bar = openPage(file, "bar", 300);
    const workspace = openPage(file, "workspace", 300);
    await bar.session.load();
    await workspace.session.load();
    workspace.session.update(withPrompt("Was steht im Skript?"));
    if (first === "workspace") await settle();
    await bar.session.saveNow(dropped(bar.session.state));
    await settle(3_000);
    const stored = parseStoredWorkspace(file.text!);
    expect(stored.sources).toEqual([source(7)]);
    expect(stored.draftPrompt).toBe("Was steht im Skript?");
    for (const page of [bar, workspace]) {
      expect(page.errors).toEqual([]);
      expect(page.session.snapshot()).toMatchObject({ status: "saved", savingEnabled: true });
      expect(encodeWorkspace(page.session.state)).toBe(file.text);
    }
  });

  it("lets an addition running in the bar finish when it takes over the other window's save", async () => {
    const file = new FakeDraftFile();
    const bar = openPage(file, "bar");
    const workspace = openPage(file, "workspace");
    await bar.session.load();
    await workspace.session.load();
    let finishReading: (result: ImportResult) => void = () => {};
    const intake = new SourceIntake({
      session: bar.session,
      role: "bar",
      engine: {
        importFile: () => new Promise((resolve) => (finishReading = resolve)),
        preparePicture: async (bytes) => bytes,
        recognizeSourceText: async (sources) => [...sources],
        mergePdfs: async () => {
          throw new Error("unused");
        },
      },
      setAvatar: () => {},
      runActive: () => false,
      showError: (text) => bar.errors.push(text),
    });
    bar.session.setHooks({ abandonIntakes: () => intake.abandon() });
    const adding = intake.addFiles([new File(["%PDF-1.7"], "langsam.pdf")], new Map(), {
      stayInWidget: true,
    });
    await settle(0);
    workspace.session.update(withPrompt("Fasse zusammen"));
    await settle();
    expect(bar.session.state.draftPrompt).toBe("Fasse zusammen");
    finishReading({ context: context(8), warnings: [] });
    await expect(adding).resolves.toMatchObject({ added: 1 });
    await settle(1_000);
    const stored = parseStoredWorkspace(file.text!);
    expect(stored.sources.map((entry) => entry.context.id)).toEqual([context(8).id]);
    expect(stored.draftPrompt).toBe("Fasse zusammen");
    expect(bar.errors).toEqual([]);
  });

  it("says the conflict again at the next save of the other window, and resumes once it is gone", async () => {
    const file = new FakeDraftFile();
    const bar = openPage(file, "bar");
    const workspace = openPage(file, "workspace");
    await bar.session.load();
    await workspace.session.load();
    workspace.session.update(withPrompt("meine"));
    await bar.session.saveNow({ ...bar.session.state, draftPrompt: "andere" });
    await settle();
    expect(workspace.session.snapshot().status).toBe("conflict");
    await bar.session.saveNow(dropped(bar.session.state));
    expect(workspace.errors).toHaveLength(2);
    await expect(workspace.session.saveNow()).rejects.toThrow(
      "Die lokale Speicherung ist pausiert.",
    );
    // The other window now holds the same prompt: nothing of either side is lost any more.
    await bar.session.saveNow({ ...bar.session.state, draftPrompt: "meine" });
    await settle(1_000);
    expect(workspace.session.snapshot()).toMatchObject({ status: "saved", savingEnabled: true });
    workspace.session.update(withPrompt("meine, weiter"));
    await settle(1_000);
    const stored = parseStoredWorkspace(file.text!);
    expect(stored).toMatchObject({ draftPrompt: "meine, weiter", sources: [source(7)] });
  });
});

describe("saving at once and retention", () => {
  it("prunes expired sources at load and saves the removal", async () => {
    const file = new FakeDraftFile();
    vi.setSystemTime(new Date("2027-03-31T12:00:00Z"));
    const seed = openPage(file, "bar");
    await seed.session.load();
    await seed.session.saveNow({
      ...seed.session.state,
      sources: [source(1, "2027-03-22T12:00:00Z"), source(2, "2027-03-30T12:00:00Z")],
      settings: { ...seed.session.state.settings, localRetentionDays: 7 },
    });
    const { session, notices } = openPage(file, "workspace");
    await session.load();
    await settle(0);
    expect(notices).toContain("Abgelaufene lokale Inhalte gemäß deiner Aufbewahrung entfernt.");
    expect(parseStoredWorkspace(file.text!).sources).toHaveLength(1);
  });

  it("refuses to save at once while saving is paused", async () => {
    const file = new FakeDraftFile();
    const { session } = openPage(file, "workspace");
    await expect(session.saveNow()).rejects.toThrow("Die lokale Speicherung ist pausiert.");
  });
});

describe("a source removed in one window while the other takes a drop", () => {
  const removeFirst = (state: StoredWorkspace) => ({
    ...state,
    sources: state.sources.filter((entry) => entry.context.id !== uuid(1)),
    draftPrompt: "ohne die erste Quelle",
  });

  it.each([
    ["the workspace's removal lands first", "workspace"],
    ["the bar's drop lands first", "bar"],
  ])("keeps the removal and every drop when %s", async (_name, first) => {
    const file = new FakeDraftFile();
    const bar = openPage(file, "bar", 300);
    const workspace = openPage(file, "workspace", 300);
    await bar.session.load();
    await workspace.session.load();
    await workspace.session.saveNow({ ...workspace.session.state, sources: [source(1)] });
    await settle(1_000);
    workspace.session.update(removeFirst);
    if (first === "workspace") await settle();
    await bar.session.saveNow({ ...bar.session.state, sources: [source(1), source(7)] });
    // Later drops on the bar are stored too: the bar is not left paused.
    bar.session.update((state) => ({ ...state, sources: [...state.sources, source(8)] }));
    await settle(3_000);
    const stored = parseStoredWorkspace(file.text!);
    expect(stored.sources.map((entry) => entry.context.id)).toEqual([uuid(7), uuid(8)]);
    expect(stored.draftPrompt).toBe("ohne die erste Quelle");
    for (const page of [bar, workspace]) {
      expect(page.errors).toEqual([]);
      expect(page.session.snapshot()).toMatchObject({ status: "saved", savingEnabled: true });
      expect(encodeWorkspace(page.session.state)).toBe(file.text);
    }
  });

  it("tells the other window for as long as a true clash keeps it from saving", async () => {
    const file = new FakeDraftFile();
    const bar = openPage(file, "bar");
    const workspace = openPage(file, "workspace");
    await bar.session.load();
    await workspace.session.load();
    await workspace.session.saveNow({ ...workspace.session.state, sources: [source(1)] });
    await settle(1_000);
    // The workspace removes the source the bar marks at the same moment: a clash.
    workspace.session.update((state) => ({ ...state, sources: [] }));
    const deselected = { ...source(1), context: { ...source(1).context, selected: false } };
    bar.session.update((state) => ({ ...state, sources: [deselected, source(7)] }));
    await settle(1_000);
    const paused = [bar, workspace].find((page) => cannotSave(page.session.snapshot()));
    const other = paused === bar ? workspace : bar;
    expect(paused?.session.snapshot().status).toBe("conflict");
    expect(other.session.snapshot()).toMatchObject({ otherUnsaved: true, status: "saved" });
    // A page started later learns of it too.
    const late = openPage(file, other === bar ? "bar" : "workspace");
    expect(late.session.snapshot().otherUnsaved).toBe(true);
    // The paused window's way out: it loads the current state and saves again.
    await paused!.session.loadCurrentState();
    expect(other.session.snapshot().otherUnsaved).toBe(false);
  });
});

describe("commands refused for a while", () => {
  it("tries the first read again, says so after a few failures, and loads once it works", async () => {
    const file = new FakeDraftFile();
    file.text = encodeWorkspace({ ...emptyWorkspace(), draftPrompt: "gespeichert" });
    file.busy = true;
    const { session } = openPage(file, "workspace");
    let loaded: boolean | undefined;
    void session.load().then((value) => (loaded = value));
    await settle(0);
    expect(session.snapshot()).toMatchObject({ loaded: false, loadFailures: 1 });
    expect(session.snapshot().loadError).toMatch(/wartet noch auf zu viele Antworten/);
    // The page tries again by itself: it does not ask the student to.
    expect(session.snapshot().loadError).not.toMatch(/erneut|try again/);
    const shownAfter = RETRY_DELAYS_MS.slice(0, LOAD_FAILURES_SHOWN - 1).reduce((a, b) => a + b);
    await settle(shownAfter);
    expect(session.snapshot().loadFailures).toBe(LOAD_FAILURES_SHOWN);
    // Refused for half a minute, then commands answer again.
    await settle(30_000);
    expect(loaded).toBeUndefined();
    file.busy = false;
    await settle(RETRY_DELAYS_MS.at(-1)!);
    expect(loaded).toBe(true);
    expect(session.snapshot()).toMatchObject({ loaded: true, loadFailures: 0, status: "saved" });
    expect(session.state.draftPrompt).toBe("gespeichert");
  });

  it("stops trying when the page closes", async () => {
    const file = new FakeDraftFile();
    file.busy = true;
    const { session } = openPage(file, "workspace");
    const loading = session.load();
    await settle(2_000);
    session.dispose();
    await settle(10_000);
    await expect(loading).resolves.toBe(false);
  });

  it("saves what was typed while writes were refused once they work again", async () => {
    const file = new FakeDraftFile();
    const bar = openPage(file, "bar");
    const { session, errors } = openPage(file, "workspace");
    await bar.session.load();
    // Its first read was refused too, and tried again.
    file.busy = true;
    const loading = session.load();
    await settle(0);
    file.busy = false;
    await settle(RETRY_DELAYS_MS[0]);
    expect(await loading).toBe(true);
    file.busy = true;
    for (const prompt of ["Was", "Was ist", "Was ist ATP?"]) {
      session.update(withPrompt(prompt));
      await settle(200);
    }
    await settle(20_000);
    expect(session.snapshot().status).toBe("error");
    expect(bar.session.snapshot().otherUnsaved).toBe(true);
    // Said once, not at every new try.
    expect(errors).toHaveLength(1);
    expect(errors[0]).toMatch(/wartet noch auf zu viele Antworten\.$/);
    file.busy = false;
    await settle(RETRY_DELAYS_MS.at(-1)!);
    expect(parseStoredWorkspace(file.text!).draftPrompt).toBe("Was ist ATP?");
    expect(session.snapshot()).toMatchObject({ status: "saved", savingEnabled: true });
    expect(bar.session.snapshot().otherUnsaved).toBe(false);
  });
});

// Each way a read or write of the stored workspace can fail, as the store gives it: a failure
// that passes by itself is tried again until it works; any other is said once, not tried again
// by itself, and what was typed stays in the page for the student's next change.
const nativeFailure = (code: string) => ({ code, message: `${code} (native sentence)` });
const FAILURES: { kind: string; failure: unknown; passes: boolean; shown: RegExp }[] = [
  { kind: "window busy", failure: nativeFailure("NATIVE_BUSY"), passes: true, shown: /wartet/ },
  {
    kind: "native state",
    failure: nativeFailure("NATIVE_STATE"),
    passes: true,
    shown: /Zustand ist gerade nicht verfügbar/,
  },
  {
    kind: "transfer broke off",
    failure: new Error("The reply could not be transferred (404)."),
    passes: true,
    shown: /could not be transferred/,
  },
  {
    kind: "message not sent",
    failure: "no transfer token available",
    passes: true,
    shown: /token/,
  },
  {
    kind: "draft over 64 MB",
    failure: nativeFailure("WORKSPACE_INVALID"),
    passes: false,
    shown: /ungültig oder überschreitet 64 MB/,
  },
  {
    kind: "damaged store",
    failure: nativeFailure("STORE_INVALID"),
    passes: false,
    shown: /beschädigt/,
  },
  {
    kind: "store of another key",
    failure: nativeFailure("STORE_AUTHENTICATION"),
    passes: false,
    shown: /authentifiziert/,
  },
  {
    kind: "stored text invalid",
    failure: nativeFailure("STORE_DATA_INVALID"),
    passes: false,
    shown: /ungültige Daten/,
  },
  {
    kind: "stored file too large",
    failure: nativeFailure("STORE_SIZE"),
    passes: false,
    shown: /zu groß/,
  },
  {
    kind: "keyring locked or missing",
    failure: nativeFailure("KEYCHAIN_UNAVAILABLE"),
    passes: false,
    shown: /Schlüsselspeicher/,
  },
  {
    kind: "disk full or no permission",
    failure: nativeFailure("FILE_IO"),
    passes: false,
    shown: /freien Speicher/,
  },
  {
    kind: "sealing failed",
    failure: nativeFailure("STORE_ENCRYPT"),
    passes: false,
    shown: /verschlüsselt/,
  },
  {
    kind: "unknown code",
    failure: nativeFailure("SOMETHING_NEW"),
    passes: false,
    shown: /native sentence/,
  },
  {
    kind: "malformed message",
    failure: "command save_workspace missing required key data",
    passes: false,
    shown: /missing required key/,
  },
];

describe("failures that pass and failures that stay", () => {
  it.each(FAILURES)("a failed save ($kind)", async ({ failure, passes, shown }) => {
    const file = new FakeDraftFile();
    const { session, errors } = openPage(file, "workspace");
    await session.load();
    file.writeFailure = failure;
    session.update(withPrompt("Was ist ATP?"));
    await settle(60_000);
    expect(session.snapshot()).toMatchObject({ status: "error", savingEnabled: true });
    expect(cannotSave(session.snapshot())).toBe(true);
    // Said once, whether or not it is tried again.
    expect(errors).toHaveLength(1);
    expect(errors[0]).toMatch(shown);
    if (passes) {
      expect(file.writesTried).toBeGreaterThan(10);
    } else {
      expect(file.writesTried).toBe(1);
      // The next change tries again, and is not said again while the reason is the same.
      session.update(withPrompt("Was ist ATP? Und ADP?"));
      await settle(60_000);
      expect(file.writesTried).toBe(2);
      expect(errors).toHaveLength(1);
    }
    // Nothing typed was lost: once the store works, it is written.
    file.writeFailure = undefined;
    if (!passes) session.update(withPrompt("Was ist ATP? Und ADP? Und AMP?"));
    await settle(60_000);
    expect(parseStoredWorkspace(file.text!).draftPrompt).toBe(
      passes ? "Was ist ATP?" : "Was ist ATP? Und ADP? Und AMP?",
    );
    expect(session.snapshot().status).toBe("saved");
  });

  it.each(FAILURES)("a failed first read ($kind)", async ({ failure, passes, shown }) => {
    const file = new FakeDraftFile();
    file.text = encodeWorkspace({ ...emptyWorkspace(), draftPrompt: "gespeichert" });
    file.readFailure = failure;
    const { session, errors } = openPage(file, "workspace");
    let loaded: boolean | undefined;
    void session.load().then((value) => (loaded = value));
    await settle(60_000);
    expect(session.snapshot()).toMatchObject({ loaded: false, status: "error" });
    expect(session.snapshot().loadError).toMatch(shown);
    if (passes) {
      expect(file.readsTried).toBeGreaterThan(10);
      expect(loaded).toBeUndefined();
      file.readFailure = undefined;
      await settle(RETRY_DELAYS_MS.at(-1)!);
      expect(loaded).toBe(true);
      expect(session.state.draftPrompt).toBe("gespeichert");
    } else {
      // Read once, shown once, and the page stops: it neither loads nor saves over the file.
      expect(file.readsTried).toBe(1);
      expect(loaded).toBe(false);
      expect(session.snapshot()).toMatchObject({ loadFailures: 0, savingEnabled: false });
      expect(errors).toHaveLength(1);
      expect(errors[0]).toMatch(shown);
      session.update(withPrompt("neu"));
      await settle(60_000);
      expect(file.writesTried).toBe(0);
    }
  });

  it("says a new reason when a passing failure turns into one that stays", async () => {
    const file = new FakeDraftFile();
    const { session, errors } = openPage(file, "workspace");
    await session.load();
    file.busy = true;
    session.update(withPrompt("Was"));
    await settle(3_000);
    file.writeFailure = nativeFailure("FILE_IO");
    await settle(60_000);
    const tried = file.writesTried;
    await settle(60_000);
    expect(file.writesTried).toBe(tried);
    expect(errors).toHaveLength(2);
    expect(errors[1]).toMatch(/freien Speicher/);
  });
});

describe("writing at once before the program ends", () => {
  it("writes a change made 100 ms before, and the autosave after it writes nothing more", async () => {
    const file = new FakeDraftFile();
    const { session } = openPage(file, "workspace");
    await session.load();
    session.update(withPrompt("Was ist Osmose?"));
    await settle(100);
    await session.flushNow();
    expect(file.writes).toBe(1);
    expect(parseStoredWorkspace(file.text!).draftPrompt).toBe("Was ist Osmose?");
    expect(session.snapshot().status).toBe("saved");
    await settle(2_000);
    expect(file.writes).toBe(1);
  });

  it("takes what fields still hold first; a field that fails keeps its text and the rest is written", async () => {
    const file = new FakeDraftFile();
    const { session, errors } = openPage(file, "workspace");
    await session.load();
    session.commitBeforeFlush(() => session.update(withPrompt("noch im Feld")));
    session.commitBeforeFlush(() => {
      throw new Error("Das Feld ist kaputt.");
    });
    const leave = session.commitBeforeFlush(() => session.update(withPrompt("verlassen")));
    leave();
    await session.flushNow();
    expect(file.writes).toBe(1);
    expect(parseStoredWorkspace(file.text!).draftPrompt).toBe("noch im Feld");
    expect(errors).toEqual(["Das Feld ist kaputt."]);
  });

  it("writes nothing when nothing is pending, and waits for a write already under way", async () => {
    const file = new FakeDraftFile();
    const { session } = openPage(file, "workspace");
    await session.load();
    await session.flushNow();
    expect(file.writes).toBe(0);
    session.update(withPrompt("a"));
    await settle();
    const writing = session.flushNow();
    await writing;
    expect(file.writes).toBe(1);
  });

  it("answers whether everything it holds is stored; a failed write keeps the last good text", async () => {
    const file = new FakeDraftFile();
    const { session } = openPage(file, "workspace");
    await session.load();
    session.update(withPrompt("gespeichert"));
    expect(await session.flushNow()).toBe(true);
    file.writeFailure = nativeFailure("FILE_IO");
    session.update(withPrompt("beim Ende"));
    expect(await session.flushNow()).toBe(false);
    expect(parseStoredWorkspace(file.text!).draftPrompt).toBe("gespeichert");
    expect(session.snapshot().status).toBe("error");
    // Paused at a conflict with the other window: what it holds is not stored either.
    const other = openPage(file, "bar");
    file.writeFailure = undefined;
    await other.session.load();
    expect(await session.flushNow()).toBe(true);
    other.session.update(withPrompt("im Balken"));
    session.update(withPrompt("im Arbeitsbereich"));
    await other.session.flushNow();
    expect(await session.flushNow()).toBe(false);
    expect(session.snapshot().savingEnabled).toBe(false);
  });

  it("says a page that never loaded holds nothing unstored", async () => {
    const file = new FakeDraftFile();
    const { session } = openPage(file, "bar");
    expect(await session.flushNow()).toBe(true);
    expect(file.writesTried).toBe(0);
  });

  it("keeps a source removed in the bar and a prompt typed in the workspace when both write at once", async () => {
    const file = new FakeDraftFile();
    const bar = openPage(file, "bar", 300);
    const workspace = openPage(file, "workspace", 300);
    await bar.session.load();
    await bar.session.saveNow({ ...bar.session.state, sources: [source(1), source(2)] });
    await settle(1_000);
    await workspace.session.load();
    bar.session.update((state) => ({ ...state, sources: [source(2)] }));
    workspace.session.update(withPrompt("Zusammenfassung bitte"));
    await settle(100);
    await Promise.all([bar.session.flushNow(), workspace.session.flushNow()]);
    const stored = parseStoredWorkspace(file.text!);
    expect(stored.sources).toEqual([source(2)]);
    expect(stored.draftPrompt).toBe("Zusammenfassung bitte");
  });
});

describe("the stored file removed or put back older by another program", () => {
  it("a removed file is written again at the next save, and at the end without a change", async () => {
    const file = new FakeDraftFile();
    const { session, errors } = openPage(file, "workspace");
    await session.load();
    session.update(withPrompt("vorher"));
    await settle();
    file.replaceOutside(null);
    session.update(withPrompt("danach"));
    await settle();
    expect(parseStoredWorkspace(file.text!).draftPrompt).toBe("danach");
    expect(session.snapshot()).toMatchObject({ status: "saved", savingEnabled: true });
    // Removed again, nothing changed since: the end writes what the page holds.
    file.replaceOutside(null);
    expect(await session.flushNow()).toBe(true);
    expect(parseStoredWorkspace(file.text!).draftPrompt).toBe("danach");
    expect(file.rewrites).toBe(2);
    expect(errors).toEqual([]);
    // Still there: the end writes nothing.
    const writes = file.writes;
    expect(await session.flushNow()).toBe(true);
    expect(file.writes).toBe(writes);
  });

  it("keeps the student's version in one step; the other copy is kept aside and saving goes on", async () => {
    const file = new FakeDraftFile();
    const bar = openPage(file, "bar");
    const workspace = openPage(file, "workspace");
    await bar.session.load();
    await workspace.session.load();
    workspace.session.update(withPrompt("alt"));
    await settle();
    const older = file.text;
    workspace.session.update(withPrompt("neuer"));
    await settle();
    file.replaceOutside(older);
    workspace.session.update(withPrompt("neuer Satz"));
    await settle();
    expect(workspace.session.snapshot()).toMatchObject({
      changedOutside: true,
      status: "conflict",
    });
    expect(workspace.session.canKeepMine()).toBe(true);
    expect(bar.session.canKeepMine()).toBe(false);

    expect(await workspace.session.keepMine()).toBe("/daten/workspace-replaced-1.enc");
    expect(file.keptAside).toEqual([older]);
    expect(file.replacedAtEnd).toBe(false);
    expect(parseStoredWorkspace(file.text!).draftPrompt).toBe("neuer Satz");
    expect(workspace.session.snapshot()).toMatchObject({
      status: "saved",
      savingEnabled: true,
      changedOutside: false,
    });
    await settle();
    expect(bar.session.state.draftPrompt).toBe("neuer Satz");
    workspace.session.update(withPrompt("weiter"));
    await settle();
    expect(parseStoredWorkspace(file.text!).draftPrompt).toBe("weiter");
  });

  it.each([
    ["noticed before the end", true],
    ["not noticed before the end", false],
  ])(
    "an older copy put back, %s: the end keeps what the student sees and the other copy aside",
    async (_, noticed) => {
      const file = new FakeDraftFile();
      const bar = openPage(file, "bar");
      const workspace = openPage(file, "workspace");
      await bar.session.load();
      await workspace.session.load();
      workspace.session.update(withPrompt("alt"));
      await settle();
      const older = file.text;
      workspace.session.update(withPrompt("neu"));
      await settle();
      file.replaceOutside(older);
      if (noticed) {
        workspace.session.update(withPrompt("neu und mehr"));
        await settle();
        expect(workspace.session.snapshot().changedOutside).toBe(true);
      }
      const [barStored, workspaceStored] = await Promise.all([
        bar.session.flushNow(),
        workspace.session.flushNow(),
      ]);
      expect(workspaceStored).toBe(true);
      expect(barStored).toBe(true);
      expect(parseStoredWorkspace(file.text!).draftPrompt).toBe(noticed ? "neu und mehr" : "neu");
      expect(file.keptAside).toEqual([older]);
      expect(file.replacedAtEnd).toBe(true);
    },
  );

  it("the bar with changes of its own it cannot store says so at the end", async () => {
    const file = new FakeDraftFile();
    const bar = openPage(file, "bar");
    await bar.session.load();
    bar.session.update(withPrompt("alt"));
    await settle();
    const older = file.text;
    bar.session.update(withPrompt("neu"));
    await settle();
    file.replaceOutside(older);
    bar.session.update(withPrompt("neu im Balken"));
    await settle();
    expect(await bar.session.flushNow()).toBe(false);
    expect(file.text).toBe(older);
  });
});

describe("saving while an answer streams", () => {
  // One answer message that grows by a word every 100 ms, as a model streams it.
  const ANSWER = "a1";
  const withAnswer = (text: string) => (state: StoredWorkspace) => ({
    ...state,
    messages: [
      ...state.messages.filter((message) => message.id !== ANSWER),
      { id: ANSWER, createdAt: "2027-03-01T10:00:00Z", role: "assistant" as const, text },
    ],
  });
  const storedWords = (file: FakeDraftFile) =>
    file.text === null
      ? 0
      : (parseStoredWorkspace(file.text)
          .messages.find((m) => m.id === ANSWER)
          ?.text.match(/w\d+/g)?.length ?? 0);

  async function stream(session: WorkspaceSession, words: number, onWord?: (n: number) => void) {
    let text = "";
    for (let n = 1; n <= words; n += 1) {
      text += `w${n} `;
      session.update(withAnswer(text));
      session.saveWithin(STREAM_SAVE_MS);
      await settle(100);
      onWord?.(n);
    }
  }

  it("writes every 2 s while words keep coming, and never lags more than 2 s behind", async () => {
    const file = new FakeDraftFile();
    const { session } = openPage(file, "workspace");
    await session.load();
    let worst = 0;
    await stream(session, 100, (n) => {
      worst = Math.max(worst, n - storedWords(file));
    });
    // Ten seconds of words: one write per 2 s, none from the typing autosave in between.
    expect(file.writes).toBe(5);
    expect(worst).toBeLessThanOrEqual(STREAM_SAVE_MS / 100);
    // The last write took the last word along; the autosave after it has nothing to add.
    await settle();
    expect(storedWords(file)).toBe(100);
    expect(file.writes).toBe(5);
    expect(session.snapshot().status).toBe("saved");
  });

  it("writes a change it is told to keep at once, also with no stream after it", async () => {
    const file = new FakeDraftFile();
    const { session } = openPage(file, "workspace");
    await session.load();
    session.update(withAnswer(""));
    session.saveWithin(0);
    session.update(withPrompt("weiter getippt"));
    await settle(0);
    expect(file.writes).toBe(1);
    expect(parseStoredWorkspace(file.text!).messages).toHaveLength(1);
  });

  it("streams in the bar while the workspace window takes each save over and types its own", async () => {
    const file = new FakeDraftFile();
    const bar = openPage(file, "bar");
    const workspace = openPage(file, "workspace");
    await bar.session.load();
    await workspace.session.load();
    await stream(bar.session, 30, (n) => {
      // The student types in the workspace window while the bar answers.
      if (n === 12) workspace.session.update(withPrompt("Notiz aus dem Fenster"));
    });
    await settle(1_000);
    expect(bar.errors).toEqual([]);
    expect(workspace.errors).toEqual([]);
    expect(bar.session.snapshot().status).toBe("saved");
    expect(workspace.session.snapshot().status).toBe("saved");
    const stored = parseStoredWorkspace(file.text!);
    expect(storedWords(file)).toBe(30);
    expect(stored.draftPrompt).toBe("Notiz aus dem Fenster");
    expect(workspace.session.state.messages.at(-1)?.text).toMatch(/w30 $/);
    // Three seconds of streaming: the bar's writes every 2 s and at the end, the window's one.
    expect(file.writes).toBeLessThanOrEqual(5);
  });

  it("takes the streaming window's saves over at most every few seconds, the last one surely", async () => {
    const file = new FakeDraftFile();
    const workspace = openPage(file, "workspace");
    const bar = openPage(file, "bar", "spaced");
    await workspace.session.load();
    await bar.session.load();
    const readsBefore = file.readsBy.bar;
    // Twenty seconds of an unfinished answer growing: ten saves of the streaming window.
    let text = "";
    for (let n = 1; n <= 200; n += 1) {
      text += `w${n} `;
      workspace.session.update((state) => ({
        ...withAnswer(text)(state),
        messages: withAnswer(text)(state).messages.map((message) =>
          message.id === ANSWER ? { ...message, unfinished: true } : message,
        ),
      }));
      workspace.session.saveWithin(STREAM_SAVE_MS);
      await settle(100);
      // The student types in the bar meanwhile: written over the newer stored state by a merge.
      if (n === 75) bar.session.update(withPrompt("Notiz in der Leiste"));
    }
    // One read a take-over, and one for the merge at the bar's own write: a fraction of the
    // streaming window's ten saves.
    expect(file.readsBy.bar - readsBefore).toBeLessThanOrEqual(
      Math.ceil(20_000 / TAKE_OVER_SPACING_MS) + 2,
    );
    // The answer finishes: taken over within the spacing, and the next save at once again.
    workspace.session.update(withAnswer(text));
    workspace.session.saveWithin(0);
    await settle(TAKE_OVER_SPACING_MS);
    expect(bar.session.state.messages.at(-1)?.text).toMatch(/w200 $/);
    expect(bar.session.state.messages.at(-1)?.unfinished).toBeUndefined();
    workspace.session.update(withPrompt("Notiz in der Leiste, ergänzt"));
    workspace.session.saveWithin(0);
    await settle(0);
    expect(bar.session.state.draftPrompt).toBe("Notiz in der Leiste, ergänzt");
    expect(workspace.errors).toEqual([]);
    expect(bar.errors).toEqual([]);
    expect(storedWords(file)).toBe(200);
    expect(bar.session.snapshot().status).toBe("saved");
  });

  it("writes and takes over only what changed, among a large stored conversation", async () => {
    const file = new FakeDraftFile();
    file.patches = true;
    const earlier = "Zellatmung gewinnt Energie aus Glukose. ".repeat(500);
    file.text = encodeWorkspace({
      ...emptyWorkspace(),
      messages: Array.from({ length: 100 }, (_, n) => ({
        id: `m${n}`,
        createdAt: "2027-03-01T10:00:00Z",
        role: n % 2 === 0 ? ("user" as const) : ("assistant" as const),
        text: earlier,
      })),
    });
    const workspace = openPage(file, "workspace");
    const bar = openPage(file, "bar", "spaced");
    await workspace.session.load();
    await bar.session.load();
    // A take-over after the bar changed the state itself reads the whole text; later ones keep
    // what it holds.
    let barKept: unknown;
    await stream(workspace.session, 100, (n) => {
      if (n === 95) barKept = bar.session.state.messages[5];
      if (n === 50) bar.session.update(withPrompt("Notiz in der Leiste"));
    });
    workspace.session.saveWithin(0);
    await settle(TAKE_OVER_SPACING_MS);
    // Every save sent what changed only (new words, or the bar's note); the bar read patches,
    // kept its own messages as they were, and holds what the window holds.
    expect(file.patchesWritten).toBe(file.writes);
    expect(file.longestInsert).toBeLessThan(2_000);
    expect(file.patchReads).toBeGreaterThan(0);
    expect(bar.session.state.messages[5]).toBe(barKept);
    expect(bar.session.state).toEqual(workspace.session.state);
    expect(parseStoredWorkspace(file.text!)).toEqual(workspace.session.state);
    expect(storedWords(file)).toBe(100);
    expect(bar.session.state.draftPrompt).toBe("Notiz in der Leiste");
    expect([...workspace.errors, ...bar.errors]).toEqual([]);
  });

  // The end of an answer sets its text once more (the same words, new objects) while the last
  // write is on its way: the queue tells it from the states, not by comparing the texts.
  it("does not write again a state that writes what the write on its way holds", async () => {
    const file = new FakeDraftFile();
    const { session } = openPage(file, "workspace");
    await session.load();
    await stream(session, 30);
    await settle();
    const before = file.writes;
    const last = `${Array.from({ length: 31 }, (_, n) => `w${n + 1}`).join(" ")} `;
    session.update(withAnswer(last));
    session.saveWithin(0);
    session.update(withAnswer(last));
    session.saveWithin(0);
    await settle();
    expect(file.writes).toBe(before + 1);
    expect(storedWords(file)).toBe(31);
    expect(session.snapshot().status).toBe("saved");
  });

  it("writes nothing before loading or after closing", async () => {
    const file = new FakeDraftFile();
    const { session } = openPage(file, "workspace");
    session.saveWithin(0);
    await settle(0);
    await session.load();
    session.update(withAnswer("w1 "));
    session.saveWithin(STREAM_SAVE_MS);
    session.dispose();
    await settle(STREAM_SAVE_MS);
    expect(file.writes).toBe(0);
  });
});
