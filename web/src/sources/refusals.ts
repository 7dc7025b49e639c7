// Files that were not taken, each named with its reason, and the one notice that lists them
// after a pass: "2 von 3 Dateien hinzugefügt. „x.docx“: …".
import { errorText } from "../i18n/errorTexts";
import { localized, type LocalizedText } from "../i18n/language";

export type Refusal = { name: string; reason: string };

export const REFUSAL_TEXTS = {
  encrypted: {
    de: "Die Datei ist passwortgeschützt. Speichere eine Kopie ohne Passwort und füge diese hinzu.",
    en: "The file is password-protected. Save a copy without the password and add that.",
  },
  encoding: {
    de: "Die Textdatei ist nicht als UTF-8 gespeichert (sondern in einer älteren Kodierung wie Windows-1252). Speichere sie als UTF-8 und füge sie erneut hinzu.",
    en: "The text file isn't saved as UTF-8 (but in an older encoding such as Windows-1252). Save it as UTF-8 and add it again.",
  },
  binary: {
    de: "Die Datei enthält Binärdaten und ist keine Textdatei.",
    en: "The file contains binary data and isn't a text file.",
  },
  content: {
    de: "Der Inhalt passt nicht zur Dateiendung; die Datei ist umbenannt oder beschädigt.",
    en: "The content doesn't match the file extension; the file was renamed or is damaged.",
  },
  extension: {
    de: "Dieser Dateityp wird nicht unterstützt. Tavro liest PDF, DOCX, XLSX, CSV, Markdown, Text und Bilder (PNG, JPEG, WebP).",
    en: "This file type isn't supported. Tavro reads PDF, DOCX, XLSX, CSV, Markdown, text and pictures (PNG, JPEG, WebP).",
  },
  program: { de: "Programme werden nicht eingelesen.", en: "Programs aren't read." },
  folder: {
    de: "Ordner werden nicht eingelesen. Ziehe die Dateien darin einzeln auf Tavro.",
    en: "Folders aren't read. Drop the files inside it on Tavro instead.",
  },
} as const satisfies Record<string, LocalizedText>;

const REFUSAL_LIMIT = 12;

/** The reason the native file reader gave, in the page's language, else the code's text. */
export function nativeRefusalReason(failure: unknown): string {
  const reason = (failure as { reason?: unknown } | null)?.reason;
  if (typeof reason === "string" && Object.hasOwn(REFUSAL_TEXTS, reason))
    return localized(REFUSAL_TEXTS[reason as keyof typeof REFUSAL_TEXTS]);
  return errorText(failure);
}

/** The file a native refusal names, else the last part of the path that was read. */
export function nativeRefusalName(failure: unknown, path: string): string {
  const file = (failure as { file?: unknown } | null)?.file;
  if (typeof file === "string" && file !== "") return file;
  return path.split("/").filter(Boolean).at(-1) ?? path;
}

export function quoted(name: string): string {
  return localized({ de: `„${name}“`, en: `"${name}"` });
}

/** One refusal as the student reads it; a reason that names the file already stays as it is. */
function refusalLine(names: string[], reason: string): string {
  if (names.length === 1 && reason.includes(names[0]!)) return reason;
  return `${names.map(quoted).join(", ")}: ${reason}`;
}

/**
 * The notice after a pass that left files out, or undefined when every file was taken.
 * `total` counts every file the student gave, `taken` those added or found again; files with
 * the same reason share one line.
 */
export function refusalNotice(input: {
  total: number;
  taken: number;
  refusals: readonly Refusal[];
  beyondLimit?: number;
  /** Said about files that were taken, such as a picture that is cut off. */
  notes?: readonly string[];
}): string | undefined {
  const beyond = input.beyondLimit ?? 0;
  const notes = input.notes ?? [];
  if (input.refusals.length === 0 && beyond === 0 && notes.length === 0) return undefined;
  const parts: string[] = [];
  if (input.total > 1 && (input.refusals.length > 0 || beyond > 0)) {
    parts.push(
      localized({
        de: `${input.taken} von ${input.total} Dateien hinzugefügt.`,
        en: `${input.taken} of ${input.total} files added.`,
      }),
    );
  }
  const byReason = new Map<string, string[]>();
  for (const refusal of input.refusals) {
    const names = byReason.get(refusal.reason) ?? [];
    names.push(refusal.name);
    byReason.set(refusal.reason, names);
  }
  for (const [reason, names] of byReason) parts.push(refusalLine(names, reason));
  parts.push(...notes);
  if (beyond > 0) {
    parts.push(
      localized({
        de: `Nur die ersten ${REFUSAL_LIMIT} Dateien wurden übernommen; ${beyond === 1 ? "1 weitere wurde" : `${beyond} weitere wurden`} nicht gelesen. Ziehe ${beyond === 1 ? "sie" : "diese"} danach noch einmal auf Tavro.`,
        en: `Only the first ${REFUSAL_LIMIT} files were taken; ${beyond === 1 ? "1 more was" : `${beyond} more were`} not read. Drop ${beyond === 1 ? "it" : "them"} on Tavro again afterwards.`,
      }),
    );
  }
  return parts.join(" ");
}
