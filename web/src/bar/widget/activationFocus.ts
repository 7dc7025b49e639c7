// After the shortcut or the menu brings the bar forward, the ask field takes the keyboard with
// the caret after what it holds. The activation arrives while the window manager may still be
// handing the window the keyboard; focus given inside a page whose window lacks it can be lost
// when the window gets it. So the field is focused at once and again when the window's focus
// arrives, and the activation counts as done only while the window has the keyboard.
import { type RefObject, useEffect, useRef } from "react";

/**
 * Calls `drawn` once per new `activationKey`, after the first frame that shows the island open
 * (`open`) has been painted: a callback of the next animation frame runs only once the frame
 * before it was drawn. A page in a hidden window draws no frame, so it is called once the
 * window shows. Not called after the component went away.
 */
export function useActivationDrawn(activationKey: number, open: boolean, drawn: () => void): void {
  const reported = useRef(activationKey);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  useEffect(() => {
    if (!open || activationKey === reported.current) return;
    reported.current = activationKey;
    // Not cancelled when the island changes meanwhile: the frame was asked for this activation.
    requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        if (mounted.current) drawn();
      }),
    );
  }, [activationKey, open, drawn]);
}

/** Focuses the field with the caret at the end of its text. */
export function focusAtEnd(field: HTMLTextAreaElement | HTMLInputElement): void {
  field.focus();
  const end = field.value.length;
  field.setSelectionRange(end, end);
}

/** Focuses the field while an activation waits for it; done once the window has the keyboard. */
function giveKeyboard(
  pending: { current: boolean },
  field: RefObject<HTMLTextAreaElement | null>,
): void {
  const element = field.current;
  if (!pending.current || element === null) return;
  focusAtEnd(element);
  const page = element.ownerDocument;
  if (page.hasFocus() && page.activeElement === element) pending.current = false;
}

/** A key that types a character into a text field. */
function typesText(event: KeyboardEvent): boolean {
  return event.key.length === 1 && !event.ctrlKey && !event.metaKey && !event.altKey;
}

/**
 * Gives the keyboard to `field` after each new `activationKey`. `ready` tells that the field is
 * on screen for the student (the island has opened it). A pointer press, Escape or a new
 * `cancelKey` (the bar shown collapsed) ends the wait.
 */
export function useActivationFocus(
  activationKey: number,
  field: RefObject<HTMLTextAreaElement | null>,
  ready: boolean,
  cancelKey = 0,
): void {
  const pending = useRef(false);
  const seenKey = useRef(activationKey);
  const seenCancel = useRef(cancelKey);

  useEffect(() => {
    if (cancelKey === seenCancel.current) return;
    seenCancel.current = cancelKey;
    pending.current = false;
  }, [cancelKey]);

  useEffect(() => {
    if (activationKey !== seenKey.current) {
      seenKey.current = activationKey;
      pending.current = true;
    }
    if (ready) giveKeyboard(pending, field);
  }, [activationKey, ready, field]);

  useEffect(() => {
    const windowFocused = (event: FocusEvent) => {
      if (event.target === event.currentTarget) giveKeyboard(pending, field);
    };
    const cancel = () => {
      pending.current = false;
    };
    // A character typed before the window's focus reached the field still goes into it: the
    // page sends a key press on to the element focused by then.
    const keydown = (event: KeyboardEvent) => {
      if (event.key === "Escape") cancel();
      else if (typesText(event) && document.activeElement !== field.current)
        giveKeyboard(pending, field);
    };
    window.addEventListener("focus", windowFocused);
    window.addEventListener("pointerdown", cancel, true);
    window.addEventListener("keydown", keydown, true);
    return () => {
      window.removeEventListener("focus", windowFocused);
      window.removeEventListener("pointerdown", cancel, true);
      window.removeEventListener("keydown", keydown, true);
    };
  }, [field]);
}
