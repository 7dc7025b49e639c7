// Minimise, maximise/restore and close for the workspace window, which has no system title
// bar. Follows the window's maximised state and focus; failures of these calls change nothing.
import { useEffect, useState } from "react";
import { localized } from "../../i18n/language";
import { invokeNative, isNative } from "../../native";
import { SETTINGS_TEXTS as T } from "./texts";

function call(command: string): Promise<unknown> {
  return invokeNative(`plugin:window|${command}`).catch(() => undefined);
}

export function WindowControls() {
  const [maximized, setMaximized] = useState(false);
  const [focused, setFocused] = useState(() => document.hasFocus());

  useEffect(() => {
    if (!isNative) return;
    const root = document.documentElement;
    root.dataset.customChrome = "";
    let alive = true;
    const read = () =>
      void call("is_maximized").then((value) => {
        if (alive && typeof value === "boolean") setMaximized(value);
      });
    const focus = () => setFocused(true);
    const blur = () => setFocused(false);
    read();
    window.addEventListener("resize", read);
    window.addEventListener("focus", focus);
    window.addEventListener("blur", blur);
    return () => {
      alive = false;
      delete root.dataset.customChrome;
      window.removeEventListener("resize", read);
      window.removeEventListener("focus", focus);
      window.removeEventListener("blur", blur);
    };
  }, []);

  if (!isNative) return null;
  return (
    <div
      className="window-controls"
      role="group"
      aria-label={localized(T.window)}
      data-focused={focused ? "" : undefined}
    >
      <button
        type="button"
        className="window-controls__button"
        aria-label={localized(T.minimize)}
        title={localized(T.minimize)}
        onClick={() => void call("minimize")}
      >
        <svg viewBox="0 0 12 12" aria-hidden="true">
          <path d="M2 6.5h8" />
        </svg>
      </button>
      <button
        type="button"
        className="window-controls__button"
        aria-label={localized(maximized ? T.restore : T.maximize)}
        title={localized(maximized ? T.restore : T.maximize)}
        onClick={() =>
          void call("toggle_maximize")
            .then(() => call("is_maximized"))
            .then((value) => typeof value === "boolean" && setMaximized(value))
        }
      >
        <svg viewBox="0 0 12 12" aria-hidden="true">
          {maximized ? (
            <path d="M3.5 4.5h5v5h-5zM4.5 4.5v-2h5v5h-1" />
          ) : (
            <path d="M2.5 2.5h7v7h-7z" />
          )}
        </svg>
      </button>
      <button
        type="button"
        className="window-controls__button window-controls__button--close"
        aria-label={localized(T.closeWindow)}
        title={localized(T.closeWindow)}
        onClick={() => void call("close")}
      >
        <svg viewBox="0 0 12 12" aria-hidden="true">
          <path d="M3 3l6 6M9 3l-6 6" />
        </svg>
      </button>
    </div>
  );
}

/**
 * Makes an element a handle for moving the window: pressing the primary button on the element
 * itself (not on a control inside it) starts the window system's move.
 */
export function dragRegion(): { onMouseDown: (event: React.MouseEvent) => void } {
  return {
    onMouseDown: (event) => {
      if (!isNative || event.button !== 0 || event.detail > 1) return;
      const target = event.target as HTMLElement;
      if (target.closest("button, a, input, textarea, select, [role='switch']")) return;
      void call("start_dragging");
    },
  };
}
