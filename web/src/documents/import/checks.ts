// The checks every source file passes before its bytes are read: size, name, format and the
// type the sender reported.
import { scalarLength } from "../../context/contextItem";
import { plainName } from "../../i18n/shownName";
import { fail } from "./errors";
import { IMPORT_LIMITS, NAME_CHARACTERS } from "./limits";
import { IMPORT_MESSAGES } from "./messages";

export const IMPORT_FORMATS = ["pdf", "docx", "txt", "md", "csv", "xlsx"] as const;
export type ImportFormat = (typeof IMPORT_FORMATS)[number];

const ZIP = "application/zip";

/** Reported types accepted per extension, besides an empty type and application/octet-stream. */
export const ACCEPTED_TYPES: Readonly<Record<ImportFormat, readonly string[]>> = {
  pdf: ["application/pdf"],
  docx: ["application/vnd.openxmlformats-officedocument.wordprocessingml.document", ZIP],
  xlsx: ["application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", ZIP],
  txt: ["text/plain"],
  md: ["text/plain", "text/markdown", "text/x-markdown"],
  csv: ["text/csv", "text/plain", "application/csv", "application/vnd.ms-excel"],
};

/** The extension after the last ".", in small letters; empty when there is none. */
export function extensionOf(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot < 0 ? "" : name.slice(dot + 1).toLowerCase();
}

/** The name without its extension and without direction controls, for document titles. */
export function baseName(name: string): string {
  const dot = name.lastIndexOf(".");
  return plainName(dot <= 0 ? name : name.slice(0, dot));
}

function typeAccepted(format: ImportFormat, reported: string): boolean {
  const type = reported.split(";", 1)[0]!.trim().toLowerCase();
  if (type === "" || type === "application/octet-stream") return true;
  return ACCEPTED_TYPES[format].includes(type);
}

/** The format of a file that passes the checks before reading, in their fixed order. */
export function checkImportFile(name: string, type: string, size: number): ImportFormat {
  if (size === 0) fail(IMPORT_MESSAGES.empty);
  if (!(size <= IMPORT_LIMITS.fileBytes)) fail(IMPORT_MESSAGES.tooLarge);
  // Characters as the native side counts them, so a name it kept is never refused here.
  if (name.length === 0 || scalarLength(name) > NAME_CHARACTERS) fail(IMPORT_MESSAGES.badName);
  const extension = extensionOf(name);
  const format = IMPORT_FORMATS.find((known) => known === extension);
  if (format === undefined) fail(IMPORT_MESSAGES.unsupported);
  if (!typeAccepted(format, type)) fail(IMPORT_MESSAGES.typeMismatch);
  return format;
}
