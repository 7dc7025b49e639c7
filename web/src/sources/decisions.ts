// Whether a paste, a drop or a browser capture becomes a source, and what it is called. Pure,
// so the rules are tested without a clipboard or a drag.
import { localized } from "../i18n/language";
import { INTAKE_TEXTS } from "./messages";

/** Where a paste lands: the ask field, another editable element, or the page itself. */
export type PasteTarget = "ask" | "editable" | "page";

export type PasteDecision =
  | { action: "files" }
  | { action: "link"; url: string; name: string }
  | { action: "text"; text: string; name: string }
  | { action: "refuse"; message: string }
  | { action: "append"; text: string }
  | { action: "default" };

const LINK = /^https?:\/\/\S+$/;

export function isLink(text: string): boolean {
  return LINK.test(text.trim());
}

/** The first five words, blanks collapsed, cut to 60 characters; the fallback when empty. */
export function firstWordsName(
  text: string,
  fallback = localized(INTAKE_TEXTS.pastedText),
): string {
  const words = text.trim().split(/\s+/).slice(0, 5).join(" ");
  const cut = Array.from(words).slice(0, 60).join("");
  return cut === "" ? fallback : cut;
}

function hostName(url: string): string {
  try {
    return new URL(url).hostname || url;
  } catch {
    return url;
  }
}

export function pasteDecision(input: {
  hasFiles: boolean;
  text: string;
  target: PasteTarget;
}): PasteDecision {
  if (input.hasFiles) return { action: "files" };
  const { text, target } = input;
  if (target === "editable") return { action: "default" };
  const blank = text.trim() === "";
  const link = isLink(text);
  if (!blank && (text.length > 600 || (target !== "ask" && (link || text.length > 160)))) {
    if (link) {
      const url = text.trim();
      if (!url.startsWith("https://")) {
        return { action: "refuse", message: localized(INTAKE_TEXTS.httpsOnly) };
      }
      return { action: "link", url, name: hostName(url) };
    }
    return { action: "text", text, name: firstWordsName(text) };
  }
  if (!blank && target === "page") return { action: "append", text: text.trim() };
  return { action: "default" };
}

/** The ask field's text after a short paste landed on the page. */
export function appendToAsk(current: string, pasted: string): string {
  return current === "" ? pasted : `${current} ${pasted}`;
}

/** Name of a text dropped onto the page: its first 50 characters, trimmed. */
export function droppedTextName(text: string): string {
  const cut = Array.from(text.trim()).slice(0, 50).join("").trim();
  return cut === "" ? localized(INTAKE_TEXTS.draggedText) : cut;
}

/** Whether a drag carries something the page takes: files or plain text. */
export function acceptsDrag(types: readonly string[]): boolean {
  return types.includes("Files") || types.includes("text/plain");
}

/** The drop overlay's counter: one per entered element, never below zero. */
export function dragDepth(depth: number, event: "enter" | "leave" | "drop"): number {
  if (event === "enter") return depth + 1;
  if (event === "leave") return Math.max(0, depth - 1);
  return 0;
}

/**
 * Whether a drag-leave at (x, y) leaves the page's window: the engine reports the last point of
 * a drag that left as on or beyond the edge (or as 0, 0), never inside.
 */
export function dragLeavesWindow(x: number, y: number, width: number, height: number): boolean {
  return x <= 0 || y <= 0 || x >= width || y >= height;
}

/**
 * The overlay as the native side's drag events drive it (files from another program reach the
 * page only as these and a final file drop): "enter" and "over" show it, anything else hides it.
 */
export function nativeDragShowsOverlay(payload: unknown): boolean {
  const stage = (payload as { stage?: unknown } | null)?.stage;
  return stage === "enter" || stage === "over";
}
