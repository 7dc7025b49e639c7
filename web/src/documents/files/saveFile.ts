// Saving an exported file and telling the result view what happened: saved, cancelled, refused
// because the original changed since import (the conflict dialog offers a copy), or failed.
import type { LocalizedText } from "../../i18n/language";
import type { ExportFile } from "../worker/export/messages";
import { saveExport } from "./saveExport";

export const SAVE_TEXTS = {
  saved: { de: "Gespeichert: ", en: "Saved: " },
  conflictTitle: { de: "Originaldatei wurde verändert", en: "The original file was changed" },
  conflictText: {
    de: "Tavro überschreibt sie nicht. Speichere dein Ergebnis einfach unter neuem Namen.",
    en: "Tavro won't overwrite it. Just save your result under a new name.",
  },
  saveCopy: { de: "Als Kopie speichern", en: "Save as a copy" },
} satisfies Record<string, LocalizedText>;

export type SaveOutcome =
  | { kind: "saved"; name: string; path: string }
  | { kind: "cancelled" }
  | { kind: "conflict"; file: ExportFile; originToken: string | undefined }
  | { kind: "failed"; error: unknown };

function isConflict(error: unknown): boolean {
  return (
    typeof error === "object" &&
    error !== null &&
    (error as { code?: unknown }).code === "SOURCE_CONFLICT"
  );
}

export async function saveFile(
  file: ExportFile,
  originToken: string | undefined,
): Promise<SaveOutcome> {
  try {
    const path = await saveExport(file.name, file.bytes, file.mime, originToken);
    return path === undefined ? { kind: "cancelled" } : { kind: "saved", name: file.name, path };
  } catch (error) {
    return isConflict(error) ? { kind: "conflict", file, originToken } : { kind: "failed", error };
  }
}

/** The name of the copy offered after a conflict: "-Tavro" before the extension. */
export function copyName(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? `${name.slice(0, dot)}-Tavro${name.slice(dot)}` : `${name}-Tavro`;
}
