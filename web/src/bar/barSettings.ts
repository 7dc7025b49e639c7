// The settings of the bar's own copy of the workspace, once it has read it. That copy takes
// over every save of the workspace window itself (reading only what changed), so the bar's
// sign-in follows these instead of reading and parsing the whole stored workspace again at
// every save.
import type { Settings } from "../settings/settings";

type Listener = (settings: Settings) => void;

let latest: Settings | undefined;
const listeners = new Set<Listener>();
let readCopy: (() => void) | undefined;

/** The settings of the bar's copy, or undefined while it has none. */
export function barWorkspaceSettings(): Settings | undefined {
  return latest;
}

/** Tells listeners about settings that are new (a copy read or taken over); undefined: none. */
export function publishBarWorkspaceSettings(settings: Settings | undefined): void {
  if (settings === latest) return;
  latest = settings;
  if (settings !== undefined) for (const listener of [...listeners]) listener(settings);
}

export function onBarWorkspaceSettings(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** How the bar's page has its copy read; returns the unregister. */
export function provideBarWorkspaceRead(read: () => void): () => void {
  readCopy = read;
  return () => {
    if (readCopy === read) readCopy = undefined;
  };
}

/** Has the bar's copy read (its settings follow); false when no bar page holds one. */
export function readBarWorkspace(): boolean {
  if (readCopy === undefined) return false;
  readCopy();
  return true;
}
