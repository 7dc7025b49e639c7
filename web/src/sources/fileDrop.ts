// The `tavro:file-drop` event of the native side: which dropped files the page may read, and
// what else the drop held that was not granted, so that every file can be named.
import { isRefusalReason, type RefusalReason } from "./refusals";

/** A dropped path the native side did not grant, and why (folders come on their own). */
export type SkippedPath = { name: string; reason: RefusalReason };

/**
 * The `tavro:file-drop` payload: granted paths; dropped folders and other paths that were not
 * granted, by name; the files after the first 12, counted and named.
 */
export type FileDropPayload = {
  paths: string[];
  folders?: string[];
  skipped?: SkippedPath[];
  beyondLimit?: number;
  leftOut?: string[];
};

/** What a drop said besides its granted paths. */
export type FileDropLeftovers = Omit<FileDropPayload, "paths">;

/** The payload as far as it is well formed; undefined when it holds no path list. */
export function readFileDropPayload(payload: unknown): FileDropPayload | undefined {
  const record = payload as {
    paths?: unknown;
    folders?: unknown;
    skipped?: unknown;
    beyondLimit?: unknown;
    leftOut?: unknown;
  } | null;
  const texts = (value: unknown): value is string[] =>
    Array.isArray(value) && value.every((entry) => typeof entry === "string");
  if (!texts(record?.paths)) return undefined;
  const read: FileDropPayload = { paths: record.paths };
  if (texts(record.folders) && record.folders.length > 0) read.folders = record.folders;
  if (Array.isArray(record.skipped)) {
    // An entry with a reason this page does not know is still named, as unreadable.
    const skipped = record.skipped.flatMap((entry: unknown): SkippedPath[] => {
      const { name, reason } = (entry ?? {}) as { name?: unknown; reason?: unknown };
      if (typeof name !== "string") return [];
      return [{ name, reason: isRefusalReason(reason) ? reason : "unreadable" }];
    });
    if (skipped.length > 0) read.skipped = skipped;
  }
  const beyond = record.beyondLimit;
  if (typeof beyond === "number" && Number.isInteger(beyond) && beyond > 0)
    read.beyondLimit = beyond;
  if (texts(record.leftOut) && record.leftOut.length > 0) read.leftOut = record.leftOut;
  return read;
}

/** Whether a drop holds anything to read or to name. */
export function fileDropHoldsAnything(drop: FileDropPayload): boolean {
  return (
    drop.paths.length > 0 ||
    (drop.folders?.length ?? 0) > 0 ||
    (drop.skipped?.length ?? 0) > 0 ||
    (drop.beyondLimit ?? 0) > 0 ||
    (drop.leftOut?.length ?? 0) > 0
  );
}
