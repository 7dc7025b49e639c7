// What a page says while its first read of the stored workspace has not worked: that it tries
// again, and after a few tries why; or why the stored workspace cannot be read at all. The
// workspace window shows it in its loading view, the bar as its note.
import { localized, type LocalizedText } from "../i18n/language";
import { LOAD_FAILURES_SHOWN, type SessionSnapshot } from "./session";

export const LOAD_TEXTS = {
  retrying: {
    de: "Dein Arbeitsbereich lässt sich noch nicht lesen. Neuer Versuch …",
    en: "Your workspace can't be read yet. Trying again …",
  },
  failing: {
    de: "Tavro kann deinen Arbeitsbereich gerade nicht laden und versucht es weiter. Was gespeichert ist, bleibt erhalten.",
    en: "Tavro can't load your workspace right now and keeps trying. What is stored stays as it is.",
  },
  failed: {
    de: "Tavro kann deinen gespeicherten Arbeitsbereich nicht lesen.",
    en: "Tavro can't read your stored workspace.",
  },
} as const satisfies Record<string, LocalizedText>;

/**
 * `failing`: the text says why (role alert); otherwise only that it tries again (status).
 * `trying`: the page still reads again by itself; false once the read cannot pass.
 */
export type LoadNote = { text: string; failing: boolean; trying: boolean };

export function loadNote(snapshot: SessionSnapshot): LoadNote | undefined {
  const { loaded, loadFailures, loadError } = snapshot;
  if (loaded) return undefined;
  // A read that may pass is tried again; after a few tries, or when it cannot pass, the reason.
  if (loadError !== undefined && loadFailures === 0)
    return { text: `${localized(LOAD_TEXTS.failed)} ${loadError}`, failing: true, trying: false };
  if (loadError !== undefined && loadFailures >= LOAD_FAILURES_SHOWN)
    return { text: `${localized(LOAD_TEXTS.failing)} ${loadError}`, failing: true, trying: true };
  if (loadFailures > 0)
    return { text: localized(LOAD_TEXTS.retrying), failing: false, trying: true };
  return undefined;
}
