// The bar window's sign-in. The bar never refreshes tokens (see `AuthOptions`); it follows the
// login settings of the stored workspace and takes over every session the workspace saves:
// from the bar's own copy of the workspace once it has one, else read from the store (what
// changed since its last read).
import { useEffect } from "react";
import { barWorkspaceSettings, onBarWorkspaceSettings } from "../bar/barSettings";
import { documentVisibility } from "../bar/workspaceOnDemand";
import { isNative, subscribeNative } from "../native";
import { nativeDraftStore, readStoredSince } from "../workspace/store";
import { parseStoredPatches, parseStoredWorkspace } from "../workspace/parse";
import type { StoredWorkspace } from "../workspace/types";
import { CloudSession, type CloudSessionState } from "./cloudSession";

let active: CloudSession | undefined;

// The stored workspace as this sign-in read it last: later saves are read as the patches since,
// applied to that state's entries they touch, without building the whole text again.
let lastRead: { state: StoredWorkspace; revision: string } | undefined;

async function readStored(first: boolean): Promise<StoredWorkspace | null> {
  if (first) {
    const text = await nativeDraftStore.firstRead();
    return text === null ? null : parseStoredWorkspace(text);
  }
  const before = lastRead;
  const read = await readStoredSince(before?.revision ?? null);
  if (read === null) return null;
  const patched =
    before !== undefined && read.patches !== undefined
      ? parseStoredPatches(before.state, read.patches)
      : undefined;
  let state = patched;
  let revision = read.revision;
  if (state === undefined) {
    const whole = read.text !== undefined ? read : await readStoredSince(null);
    if (whole?.text === undefined) return null;
    state = parseStoredWorkspace(whole.text);
    revision = whole.revision;
  }
  lastRead = { state, revision };
  return state;
}

async function followSettings(session: CloudSession, first = false): Promise<void> {
  // The bar's own copy has them, and takes over the workspace window's saves itself.
  const held = barWorkspaceSettings();
  if (held !== undefined) {
    session.update(held, navigator.onLine);
    return;
  }
  const stored = await readStored(first);
  if (stored === null) return;
  session.update(stored.settings, navigator.onLine);
}

/** Starts the bar's sign-in while `enabled`; one per page. */
export function useBarCloudSession(enabled: boolean): void {
  useEffect(() => {
    if (!enabled || !isNative) return;
    const session = new CloudSession({ windowLabel: "bar", onError: () => undefined });
    active = session;
    const stop = session.start();
    const refresh = () => void followSettings(session).catch(() => undefined);
    // Like the bar's own copy of the workspace: a hidden bar reads the settings once it is shown
    // (or once the workspace window saves), not while the workspace window starts.
    const visibility = documentVisibility();
    let stopShown = () => {};
    const first = () => {
      stopShown();
      void followSettings(session, true).catch(() => undefined);
    };
    if (visibility.visible()) first();
    else stopShown = visibility.onShown(first);
    // Once the bar's copy of the workspace is read, it takes the saves over and its settings
    // come from there.
    const stopWorkspace = subscribeNative("tavro:workspace-updated", () => {
      if (barWorkspaceSettings() === undefined) refresh();
    });
    const stopHeld = onBarWorkspaceSettings((settings) =>
      session.update(settings, navigator.onLine),
    );
    window.addEventListener("online", refresh);
    window.addEventListener("offline", refresh);
    return () => {
      stopShown();
      stopWorkspace();
      stopHeld();
      window.removeEventListener("online", refresh);
      window.removeEventListener("offline", refresh);
      stop();
      if (active === session) active = undefined;
    };
  }, [enabled]);
}

/** What the bar's client holds now, without its tokens. */
export function barSessionState(): {
  status: CloudSessionState["status"] | "off";
  userId: string | null;
  email: string | null;
} {
  const state = active?.state;
  if (state === undefined) return { status: "off", userId: null, email: null };
  return {
    status: state.status,
    userId: state.session?.user.id ?? null,
    email: state.session?.user.email ?? null,
  };
}
