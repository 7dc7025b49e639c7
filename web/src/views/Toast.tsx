// The page's notice or error. It is drawn above every layer of the page: the settings and the
// introduction by its stacking order, a modal dialog by living inside it, because a modal
// dialog sits in the browser's top layer, above anything the page can stack, and makes the
// rest of the page inert.
import { type RefObject, useEffect, useSyncExternalStore } from "react";
import { createPortal } from "react-dom";
import { localized } from "../i18n/language";
import { PAGE_TEXTS as T } from "./texts";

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
  if (error === "" && notice === "") return null;
  const host = topDialog() ?? document.body;
  return createPortal(
    <div className="toast" role={error !== "" ? "alert" : "status"}>
      <span>{error !== "" ? error : notice}</span>
      <button type="button" aria-label={localized(T.dismiss)} onClick={onDismiss}>
        ×
      </button>
    </div>,
    host,
  );
}
