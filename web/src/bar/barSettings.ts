// The settings of the bar's own copy of the workspace, once it has read it. That copy takes
// over every save of the workspace window itself (reading only what changed), so the bar's
// sign-in follows these instead of reading and parsing the whole stored workspace again at
// every save.
import type { Settings } from "../settings/settings";

type Listener = (settings: Settings) => void;

let latest: Settings | undefined;
const listeners = new Set<Listener>();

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
