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
  // The way on from a stored workspace that cannot be used, in the workspace window and the bar.
  wayOn: {
    de: "Du kannst neu beginnen oder eine Sicherung wiederherstellen (die Datei von „Sichern“). Tavro legt die Datei, die sich nicht lesen lässt, dabei unter neuem Namen daneben und überschreibt nichts.",
    en: "You can start afresh or restore a backup (the file from “Back up”). Tavro then keeps the file that can't be read next to it under a new name and overwrites nothing.",
  },
  // Offered when Tavro kept the workspace as it was before its newest save.
  wayOnPrevious: {
    de: "Tavro hat auch den Stand vor der letzten Speicherung aufbewahrt; du kannst ihn wiederherstellen.",
    en: "Tavro also kept the state before the last save; you can restore it.",
  },
  restorePrevious: {
    de: "Letzten guten Stand wiederherstellen",
    en: "Restore the last good state",
  },
  previousRestored: {
    de: "Der letzte gute Stand wurde wiederhergestellt.",
    en: "The last good state was restored.",
  },
  wayOnInWindow: {
    de: "Im Tavro-Fenster kannst du neu beginnen oder eine Sicherung wiederherstellen.",
    en: "In the Tavro window you can start afresh or restore a backup.",
  },
  startAfresh: { de: "Neu beginnen", en: "Start afresh" },
  restoreBackup: { de: "Sicherung wiederherstellen", en: "Restore a backup" },
  keptAside: {
    de: "Die beschädigte Datei deines Arbeitsbereichs ist aufbewahrt unter: ",
    en: "The damaged file of your workspace is kept as: ",
  },
  keptAsideKeyless: {
    de: "Die Datei deines Arbeitsbereichs, deren Schlüssel fehlt, ist aufbewahrt unter: ",
    en: "The file of your workspace whose key is missing is kept as: ",
  },
  restored: { de: "Sicherung wiederhergestellt.", en: "Backup restored." },
  notABackup: {
    de: "Diese Datei ist keine Tavro-Sicherung, die sich wiederherstellen lässt:",
    en: "This file is no Tavro backup that can be restored:",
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
