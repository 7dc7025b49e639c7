// Saving an exported file and telling the result view what happened: saved, cancelled, refused
// because the original changed since import (the conflict dialog offers a copy), or failed.
import { COPY_SUFFIX, NATIVE_NAME_BYTES, cutName } from "../worker/export/fileName";
import type { ExportFile } from "../worker/export/messages";
import { saveExport } from "./saveExport";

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
    if (path === undefined) return { kind: "cancelled" };
    return { kind: "saved", name: savedName(path), path };
  } catch (error) {
    return isConflict(error) ? { kind: "conflict", file, originToken } : { kind: "failed", error };
  }
}

/** The file name of the path the student chose in the save dialog (or of a download's name). */
export function savedName(path: string): string {
  const cut = path.replace(/[/\\]+$/, "");
  return cut.slice(Math.max(cut.lastIndexOf("/"), cut.lastIndexOf("\\")) + 1) || path;
}

/**
 * The name of the copy offered after a conflict: "-Tavro" before the extension, the name cut
 * at whole characters when the copy would pass the native byte limit.
 */
export function copyName(name: string): string {
  const dot = name.lastIndexOf(".");
  const [base, extension] = dot > 0 ? [name.slice(0, dot), name.slice(dot)] : [name, ""];
  const room = NATIVE_NAME_BYTES - new TextEncoder().encode(`${COPY_SUFFIX}${extension}`).length;
  const cut = cutName(base, Number.POSITIVE_INFINITY, room);
  return `${cut}${COPY_SUFFIX}${extension}`;
}
