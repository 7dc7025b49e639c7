// The student's backup of the whole workspace as a JSON file they choose where to keep.
import { localized } from "../i18n/language";
import { bytesToBase64, invokeNative, isNative } from "../native";
import { encodeWorkspace } from "./codec";
import { PERSISTENCE_TEXTS } from "./messages";
import type { StoredWorkspace } from "./types";

const DOWNLOAD_URL_LIFETIME_MS = 30_000;

/**
 * The text of a backup file the student chooses, or null when they cancelled (desktop program
 * only: the preview has no stored file to replace).
 */
export async function readBackupText(): Promise<string | null> {
  if (!isNative) return null;
  const text = await invokeNative<unknown>("read_workspace_backup");
  return typeof text === "string" ? text : null;
}

/** Saves the backup; resolves with the notice to show, or null when the student cancelled. */
export async function backupWorkspace(state: StoredWorkspace): Promise<string | null> {
  const name = localized(PERSISTENCE_TEXTS.backupName);
  const bytes = new TextEncoder().encode(encodeWorkspace(state));
  if (isNative) {
    const path = await invokeNative<string | null>("save_export", {
      name,
      bytes: bytesToBase64(bytes),
      expectedOrigin: null,
    });
    if (path === null) return null;
  } else {
    const url = URL.createObjectURL(new Blob([bytes], { type: "application/json" }));
    const link = document.createElement("a");
    link.href = url;
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(url), DOWNLOAD_URL_LIFETIME_MS);
  }
  return localized(PERSISTENCE_TEXTS.backedUp);
}
