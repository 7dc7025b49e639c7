// @vitest-environment jsdom
import { describe, expect, it, vi } from "vitest";
import { setLanguage } from "../i18n/language";
import { nativeDragShowsOverlay } from "./decisions";
import type { SourceIntake } from "./intake";
import { attachPageIntake } from "./pageIntake";

const nativeHandlers = vi.hoisted(() => new Map<string, (payload: unknown) => void>());
vi.mock("../native", () => ({
  subscribeNative: (event: string, handler: (payload: unknown) => void) => {
    nativeHandlers.set(event, handler);
    return () => nativeHandlers.delete(event);
  },
}));

function emitNative(event: string, payload: unknown): void {
  nativeHandlers.get(event)?.(payload);
}

setLanguage("de");

function fire(target: EventTarget, type: string, data: Record<string, unknown>): Event {
  const event = new Event(type, { bubbles: true, cancelable: true });
  Object.defineProperty(event, type === "paste" ? "clipboardData" : "dataTransfer", {
    value: { files: [], types: [], getData: () => "", ...data },
  });
  target.dispatchEvent(event);
  return event;
}

function page() {
  const root = document.createElement("main");
  const ask = document.createElement("textarea");
  const note = document.createElement("textarea");
  root.append(ask, note);
  document.body.append(root);
  const intake = {
    addFiles: vi.fn(async () => undefined),
    addTextSource: vi.fn(async () => undefined),
    readNativeFiles: vi.fn(async () => undefined),
    readDroppedFiles: vi.fn(async () => undefined),
  };
  const errors: string[] = [];
  const overlay: boolean[] = [];
  const detach = attachPageIntake({
    root,
    intake: intake as unknown as SourceIntake,
    isLoaded: () => true,
    askField: () => ask,
    setAskText: (text) => {
      ask.value = text;
    },
    setOverlay: (visible) => overlay.push(visible),
    showError: (text) => errors.push(text),
  });
  return { root, ask, note, intake, errors, overlay, detach };
}

describe("attachPageIntake", () => {
  it("routes pastes by where they land", () => {
    const p = page();
    const long = "Wort ".repeat(40);
    expect(fire(p.ask, "paste", { getData: () => long }).defaultPrevented).toBe(false);
    expect(fire(p.note, "paste", { getData: () => long }).defaultPrevented).toBe(false);
    expect(fire(p.root, "paste", { getData: () => long }).defaultPrevented).toBe(true);
    expect(p.intake.addTextSource).toHaveBeenCalledWith(long, "Wort Wort Wort Wort Wort");
    fire(p.root, "paste", { getData: () => "http://example.org/x" });
    expect(p.errors).toEqual(["Bitte einen HTTPS-Link verwenden."]);
    p.ask.value = "Erklär";
    fire(p.root, "paste", { getData: () => " das " });
    expect(p.ask.value).toBe("Erklär das");
    p.detach();
  });

  it.each([
    [{ stage: "enter" }, true],
    [{ stage: "over" }, true],
    [{ stage: "leave" }, false],
    [{ stage: "drop" }, false],
    [{}, false],
    [null, false],
    ["enter", false],
  ])("a native drag event %j shows the overlay: %s", (payload, shows) => {
    expect(nativeDragShowsOverlay(payload)).toBe(shows);
  });

  it("follows the native side's drag of files from another program", () => {
    const p = page();
    emitNative("tavro:drag", { stage: "enter" });
    emitNative("tavro:drag", { stage: "over" });
    expect(p.overlay).toEqual([true, true]);
    emitNative("tavro:drag", { stage: "leave" });
    expect(p.overlay.at(-1)).toBe(false);
    emitNative("tavro:drag", { stage: "enter" });
    emitNative("tavro:file-drop", { paths: ["/tmp/a.txt"] });
    expect(p.overlay.at(-1)).toBe(false);
    expect(p.intake.readDroppedFiles).toHaveBeenCalledWith({ paths: ["/tmp/a.txt"] });
    // Folders and files beyond the first twelve travel along, to be named in the notice.
    emitNative("tavro:file-drop", { paths: [], folders: ["Skripte"], beyondLimit: 1 });
    expect(p.intake.readDroppedFiles).toHaveBeenLastCalledWith({
      paths: [],
      folders: ["Skripte"],
      beyondLimit: 1,
    });
    p.detach();
    expect(nativeHandlers.has("tavro:drag")).toBe(false);
  });

  it("shows the overlay while dragging and adds dropped text", () => {
    const p = page();
    const child = document.createElement("div");
    p.root.append(child);
    fire(p.root, "dragenter", { types: ["text/plain"] });
    fire(child, "dragenter", { types: ["text/plain"] });
    fire(child, "dragleave", {});
    expect(p.overlay).toEqual([true, true]);
    fire(p.root, "drop", { getData: (type: string) => (type === "text/plain" ? "Notiz" : "") });
    expect(p.overlay.at(-1)).toBe(false);
    expect(p.intake.addTextSource).toHaveBeenCalledWith("Notiz", "Notiz");
    p.detach();
  });

  const windowEvent = (type: string, init: Record<string, unknown> = {}) => {
    const event = new Event(type, { bubbles: true });
    Object.assign(event, init);
    return event;
  };
  it.each([
    ["a drop elsewhere on the document", () => document.body.dispatchEvent(windowEvent("drop"))],
    ["the drag's end", () => document.body.dispatchEvent(windowEvent("dragend"))],
    [
      "a leave through the window's edge",
      () => document.body.dispatchEvent(windowEvent("dragleave", { clientX: 0, clientY: 0 })),
    ],
    ["the window taking the focus", () => window.dispatchEvent(new Event("focus"))],
    ["the page being hidden", () => document.dispatchEvent(new Event("visibilitychange"))],
  ])("ends the overlay on %s", (_what, end) => {
    let now = 1_000;
    const clock = vi.spyOn(performance, "now").mockImplementation(() => now);
    const p = page();
    fire(p.root, "dragenter", { types: ["Files"] });
    fire(p.root, "dragover", { types: ["Files"] });
    now += 400;
    end();
    expect(p.overlay).toEqual([true, false]);
    p.detach();
    clock.mockRestore();
  });

  it("keeps the overlay while the drag moves or holds still inside the window, and brings it back", () => {
    const p = page();
    emitNative("tavro:drag", { stage: "enter" });
    // The engine's own pointer moves while the drag holds still, and a leave between elements.
    document.body.dispatchEvent(windowEvent("pointermove"));
    document.body.dispatchEvent(windowEvent("dragleave", { clientX: 300, clientY: 200 }));
    document.body.dispatchEvent(windowEvent("mousemove"));
    expect(p.overlay).toEqual([true]);
    document.body.dispatchEvent(windowEvent("dragend"));
    expect(p.overlay).toEqual([true, false]);
    fire(p.root, "dragover", { types: ["text/plain"] });
    expect(p.overlay).toEqual([true, false, true]);
    p.detach();
  });
});
