// The page's notice or error. It is drawn above every layer of the page: the settings and the
// introduction by its stacking order, a modal dialog by living inside it, because a modal
// dialog sits in the browser's top layer, above anything the page can stack, and makes the
// rest of the page inert.
import { type RefObject, useEffect, useLayoutEffect, useRef, useSyncExternalStore } from "react";
import { createPortal } from "react-dom";
import { localized } from "../i18n/language";
import { PAGE_TEXTS as T } from "./texts";
import { toastSlot } from "./toastSlot";

const openDialogs: HTMLDialogElement[] = [];
const listeners = new Set<() => void>();
let version = 0;

function changed(): void {
  version += 1;
  for (const listener of [...listeners]) listener();
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** The dialog opened last that is still open, or none. */
function topDialog(): HTMLDialogElement | undefined {
  return openDialogs.at(-1);
}

/**
 * Shows the dialog modally while it has something to show (`shows` is not undefined) and lets
 * the page's toasts appear inside it.
 */
export function useModalDialog(
  dialog: RefObject<HTMLDialogElement | null>,
  shows: unknown = true,
): void {
  const active = shows !== undefined;
  useEffect(() => {
    const element = dialog.current;
    if (element === null || !active) return;
    if (!element.open) {
      // A modal dialog keeps the keyboard inside it; without support it is shown in place.
      if (typeof element.showModal === "function") element.showModal();
      else element.setAttribute("open", "");
    }
    openDialogs.push(element);
    changed();
    return () => {
      const index = openDialogs.lastIndexOf(element);
      if (index >= 0) openDialogs.splice(index, 1);
      changed();
    };
  }, [dialog, active]);
}

/** Marks what a toast on the page never covers: the chips of the sources, the top bar. */
export const KEEP_CLEAR = { "data-toast-clear": "always" } as const;
/** Marks what a toast leaves clear too while it still fits whole beside it: the ask field. */
export const RATHER_CLEAR = { "data-toast-clear": "rather" } as const;

const EDGE = 16;
const GAP = 8;
const SMALLEST = 48;

/**
 * Keeps the toast off what the page marked to stay clear, again whenever the page scrolls, the
 * window or the page changes size, or the text changes. Inside a modal dialog the page beneath
 * is out of reach anyway, and the toast keeps its usual place.
 */
function useClearPlace(onPage: boolean, text: string): RefObject<HTMLDivElement | null> {
  const toast = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const element = toast.current;
    if (element === null || !onPage) return;
    const place = () => {
      element.style.maxHeight = "";
      element.style.bottom = "";
      const own = element.getBoundingClientRect();
      const marked = (kind: string) =>
        [...document.querySelectorAll(`[data-toast-clear="${kind}"]`)]
          .map((other) => other.getBoundingClientRect())
          .filter((rect) => rect.height > 0 && rect.right > own.left && rect.left < own.right);
      const slot = toastSlot({
        viewportHeight: window.innerHeight,
        margin: EDGE,
        gap: GAP,
        height: own.height,
        minHeight: SMALLEST,
        clear: marked(KEEP_CLEAR["data-toast-clear"]),
        prefer: marked(RATHER_CLEAR["data-toast-clear"]),
      });
      element.style.bottom = `${slot.bottom}px`;
      if (slot.maxHeight !== undefined) element.style.maxHeight = `${slot.maxHeight}px`;
    };
    let frame = 0;
    const later = () => {
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(place);
    };
    place();
    window.addEventListener("scroll", later, { capture: true, passive: true });
    window.addEventListener("resize", later);
    const sizes = typeof ResizeObserver === "function" ? new ResizeObserver(later) : undefined;
    sizes?.observe(document.body);
    sizes?.observe(element);
    return () => {
      cancelAnimationFrame(frame);
      window.removeEventListener("scroll", later, { capture: true });
      window.removeEventListener("resize", later);
      sizes?.disconnect();
    };
  }, [onPage, text]);
  return toast;
}

export function Toast({
  error,
  notice,
  onDismiss,
}: {
  error: string;
  notice: string;
  onDismiss: () => void;
}) {
  useSyncExternalStore(subscribe, () => version);
  const dialog = topDialog();
  const text = error !== "" ? error : notice;
  const toast = useClearPlace(dialog === undefined, text);
  if (text === "") return null;
  return createPortal(
    <div ref={toast} className="toast" role={error !== "" ? "alert" : "status"}>
      <span>{text}</span>
      <button type="button" aria-label={localized(T.dismiss)} onClick={onDismiss}>
        ×
      </button>
    </div>,
    dialog ?? document.body,
  );
}
