// The workspace page's ways in for sources: paste anywhere, drag and drop onto the page, and
// the native side's file drops and browser captures. The decisions live in `decisions.ts`;
// this module only reads the browser events and calls the intake.
import { errorText } from "../i18n/errorTexts";
import { localized } from "../i18n/language";
import { subscribeNative } from "../native";
import { browserCaptureSource } from "./browserCapture";
import {
  acceptsDrag,
  appendToAsk,
  dragDepth,
  dragLeavesWindow,
  droppedTextName,
  nativeDragShowsOverlay,
  type PasteTarget,
  pasteDecision,
} from "./decisions";
import { readFileDropPayload } from "./fileDrop";
import type { SourceIntake } from "./intake";
import { INTAKE_TEXTS } from "./messages";

export type PageIntakeOptions = {
  root: HTMLElement;
  intake: SourceIntake;
  isLoaded: () => boolean;
  askField: () => HTMLTextAreaElement | HTMLInputElement | null;
  setAskText: (text: string) => void;
  setOverlay: (visible: boolean) => void;
  showError: (text: string) => void;
};

function isEditable(element: Element | null): boolean {
  if (element === null) return false;
  if (element instanceof HTMLInputElement || element instanceof HTMLTextAreaElement) return true;
  return element instanceof HTMLElement && element.isContentEditable;
}

function pasteTarget(target: EventTarget | null, ask: Element | null): PasteTarget {
  const element = target instanceof Element ? target : null;
  if (element !== null && ask !== null && (element === ask || ask.contains(element))) return "ask";
  return isEditable(element) ? "editable" : "page";
}

/** Attaches every handler; the returned function removes them all again. */
export function attachPageIntake(options: PageIntakeOptions): () => void {
  const { root, intake } = options;
  let depth = 0;
  let overlay = false;
  const setOverlay = (visible: boolean) => {
    overlay = visible;
    options.setOverlay(visible);
  };
  /** The drag is over, however it ended. */
  const endDrag = () => {
    depth = 0;
    if (overlay) setOverlay(false);
  };
  const report = (promise: Promise<unknown>) =>
    promise.catch((failure: unknown) => options.showError(errorText(failure)));

  const onPaste = (event: ClipboardEvent) => {
    if (!options.isLoaded()) return;
    const data = event.clipboardData;
    const files = Array.from(data?.files ?? []);
    const ask = options.askField();
    const decision = pasteDecision({
      hasFiles: files.length > 0,
      text: data?.getData("text/plain") ?? "",
      target: pasteTarget(event.target, ask),
    });
    if (decision.action === "default") return;
    event.preventDefault();
    switch (decision.action) {
      case "files":
        void report(intake.addFiles(files));
        break;
      case "refuse":
        options.showError(decision.message);
        break;
      case "link":
        void intake.addTextSource(decision.url, decision.name, {
          kind: "url",
          source: decision.url,
          scope: localized(INTAKE_TEXTS.linkScope),
        });
        break;
      case "text":
        void intake.addTextSource(decision.text, decision.name);
        break;
      case "append":
        options.setAskText(appendToAsk(ask?.value ?? "", decision.text));
        ask?.focus();
        break;
    }
  };

  const onDragEnter = (event: DragEvent) => {
    if (!acceptsDrag(Array.from(event.dataTransfer?.types ?? []))) return;
    event.preventDefault();
    depth = dragDepth(depth, "enter");
    setOverlay(true);
  };
  const onDragOver = (event: DragEvent) => {
    event.preventDefault();
    // A drag still under way brings the overlay back if a stray pointer event ended it.
    if (!overlay && acceptsDrag(Array.from(event.dataTransfer?.types ?? []))) setOverlay(true);
  };
  const onDragLeave = () => {
    depth = dragDepth(depth, "leave");
    if (depth === 0) setOverlay(false);
  };
  const onDrop = (event: DragEvent) => {
    event.preventDefault();
    depth = dragDepth(depth, "drop");
    setOverlay(false);
    const data = event.dataTransfer;
    const files = Array.from(data?.files ?? []);
    if (files.length > 0) {
      void report(intake.addFiles(files));
      return;
    }
    const text = data?.getData("text/plain") || data?.getData("text/uri-list") || "";
    if (text.trim() !== "") void intake.addTextSource(text, droppedTextName(text));
  };

  // A drag can end where the root hears nothing: dropped or ended outside it, left through the
  // window's edge, or cut off when its source went away right after the release; the window then
  // takes the focus back or the page's visibility changes. A pointer event is no sign: the
  // engine sends its own while a drag holds still before the release, and ending the drag then
  // would lose the drop.
  const onWindowDragLeave = (event: DragEvent) => {
    if (dragLeavesWindow(event.clientX, event.clientY, window.innerWidth, window.innerHeight))
      endDrag();
  };
  const afterDrag = () => {
    if (overlay) endDrag();
  };
  const ends: [EventTarget, string, () => void][] = [
    [document, "drop", afterDrag],
    [document, "dragend", afterDrag],
    [document, "visibilitychange", afterDrag],
    [window, "focus", afterDrag],
  ];

  window.addEventListener("paste", onPaste);
  root.addEventListener("dragenter", onDragEnter);
  root.addEventListener("dragover", onDragOver);
  root.addEventListener("dragleave", onDragLeave);
  root.addEventListener("drop", onDrop);
  document.addEventListener("dragleave", onWindowDragLeave);
  for (const [target, type, end] of ends) target.addEventListener(type, end);
  const stopNativeDrag = subscribeNative("tavro:drag", (payload) => {
    depth = 0;
    if (nativeDragShowsOverlay(payload)) setOverlay(true);
    else endDrag();
  });
  const stopDrops = subscribeNative("tavro:file-drop", (payload) => {
    endDrag();
    const drop = readFileDropPayload(payload);
    if (drop === undefined) return;
    void report(intake.readDroppedFiles(drop));
  });
  const stopCaptures = subscribeNative("tavro:browser-context", (payload) => {
    const capture = browserCaptureSource(payload);
    if (capture !== undefined)
      void intake.addTextSource(capture.text, capture.name, capture.options);
  });

  return () => {
    window.removeEventListener("paste", onPaste);
    root.removeEventListener("dragenter", onDragEnter);
    root.removeEventListener("dragover", onDragOver);
    root.removeEventListener("dragleave", onDragLeave);
    root.removeEventListener("drop", onDrop);
    document.removeEventListener("dragleave", onWindowDragLeave);
    for (const [target, type, end] of ends) target.removeEventListener(type, end);
    stopNativeDrag();
    stopDrops();
    stopCaptures();
  };
}
