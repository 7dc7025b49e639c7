// Files that were not taken, each named with its reason, and the one notice that lists them
// after a pass: "2 von 3 Dateien hinzugefügt. „x.docx“: …".
import { IMPORT_MESSAGES } from "../documents/import/messages";
import { errorText } from "../i18n/errorTexts";
import { localized, type LocalizedText } from "../i18n/language";
import { isolatedName } from "../i18n/shownName";
import { SOURCE_LIMITS } from "../workspace/limits";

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
  missing: {
    de: "Die Datei ist nicht mehr da: Sie wurde verschoben, umbenannt oder gelöscht, oder ihr Speicherort (etwa ein USB-Stick) ist nicht mehr verbunden.",
    en: "The file is no longer there: it was moved, renamed or deleted, or the place it was stored (such as a USB stick) is no longer connected.",
  },
  unreadable: {
    de: "Tavro darf die Datei nicht öffnen. Prüfe die Zugriffsrechte des Ordners, in dem sie liegt.",
    en: "Tavro isn't allowed to open the file. Check the access rights of the folder it is in.",
  },
  special: {
    de: "Das ist keine gewöhnliche Datei (sondern etwa ein Gerät oder eine Pipe) und wird nicht eingelesen.",
    en: "This isn't an ordinary file (but a device or a pipe, for example) and isn't read.",
  },
  empty: IMPORT_MESSAGES.empty,
} as const satisfies Record<string, LocalizedText>;

/** Files one drop can hand over at once; the native side reads no more. */
const DROP_FILE_LIMIT = 12;

export type RefusalReason = keyof typeof REFUSAL_TEXTS;

export function isRefusalReason(reason: unknown): reason is RefusalReason {
  return typeof reason === "string" && Object.hasOwn(REFUSAL_TEXTS, reason);
}

/** The reason the native file reader gave, in the page's language, else the code's text. */
export function nativeRefusalReason(failure: unknown): string {
  const reason = (failure as { reason?: unknown } | null)?.reason;
  if (isRefusalReason(reason)) return localized(REFUSAL_TEXTS[reason]);
  return errorText(failure);
}

/** The file a native refusal names, else the last part of the path that was read. */
export function nativeRefusalName(failure: unknown, path: string): string {
  const file = (failure as { file?: unknown } | null)?.file;
  if (typeof file === "string" && file !== "") return file;
  return path.split("/").filter(Boolean).at(-1) ?? path;
}

export function quoted(name: string): string {
  const shown = isolatedName(name);
  return localized({ de: `„${shown}“`, en: `"${shown}"` });
}

/** Files that were still being read when Tavro last ended, and were therefore not added. */
export function unreadAtEndNotice(names: readonly string[]): string {
  const list = names.map(quoted).join(", ");
  return names.length === 1
    ? localized({
        de: `${list} wurde noch eingelesen, als Tavro beendet wurde, und fehlt deshalb. Füge die Datei bitte noch einmal hinzu.`,
        en: `${list} was still being read when Tavro ended and is missing. Please add the file again.`,
      })
    : localized({
        de: `${list} wurden noch eingelesen, als Tavro beendet wurde, und fehlen deshalb. Füge die Dateien bitte noch einmal hinzu.`,
        en: `${list} were still being read when Tavro ended and are missing. Please add the files again.`,
      });
}

/** Why a file whose content is already a source was not added again. */
export function alreadyThereReason(name: string, existing: string): string {
  if (name === existing)
    return localized({
      de: "Die Datei ist schon als Quelle da.",
      en: "The file is already a source.",
    });
  const source = quoted(existing);
  return localized({
    de: `Derselbe Inhalt ist schon als Quelle ${source} da.`,
    en: `The same content is already a source: ${source}.`,
  });
}

/** The quotation marks with which reasons of their own name a file. */
const QUOTES = [
  ["„", "“"],
  ['"', '"'],
  ["“", "”"],
] as const;

/** One refusal as the student reads it; a reason that names the file already keeps its words. */
function refusalLine(names: string[], reason: string): string {
  if (names.length === 1) {
    const name = names[0]!;
    const forms = QUOTES.map(([open, close]) => [`${open}${name}${close}`, open, close] as const);
    if (forms.some(([form]) => reason.includes(form)))
      return forms.reduce(
        (text, [form, open, close]) =>
          text.split(form).join(`${open}${isolatedName(name)}${close}`),
        reason,
      );
  }
  return `${names.map(quoted).join(", ")}: ${reason}`;
}

/** Files left out of a drop that a notice names; the others are counted. */
export const NAMED_LEFT_OUT = 3;

/**
 * Files after the first twelve of a drop: a few named and the rest counted, with advice that
 * can be followed: room to make when they would fit, else how many sources fit at all.
 */
function leftOutLines(names: readonly string[], count: number, free: number): string {
  const one = count === 1;
  const named = names.slice(0, Math.min(NAMED_LEFT_OUT, count));
  const more = count - named.length;
  let said: string;
  if (named.length > 0) {
    const list = named.map(quoted).join(", ");
    const listed =
      more > 0
        ? localized({ de: `${list} … und ${more} weitere`, en: `${list} … and ${more} more` })
        : list;
    said = localized({
      de: `${listed}: Tavro nimmt höchstens ${DROP_FILE_LIMIT} Dateien auf einmal; ${one ? "diese wurde" : "diese wurden"} nicht gelesen.`,
      en: `${listed}: Tavro takes at most ${DROP_FILE_LIMIT} files at once; ${one ? "this one was" : "these were"} not read.`,
    });
  } else {
    said = localized({
      de: `Nur die ersten ${DROP_FILE_LIMIT} Dateien wurden übernommen; ${one ? "1 weitere wurde" : `${count} weitere wurden`} nicht gelesen.`,
      en: `Only the first ${DROP_FILE_LIMIT} files were taken; ${one ? "1 more was" : `${count} more were`} not read.`,
    });
  }
  const open = Math.max(0, free);
  const need = count - open;
  if (need <= 0) {
    return `${said} ${localized({
      de: `Ziehe ${one ? "sie" : "diese"} danach noch einmal auf Tavro.`,
      en: `Drop ${one ? "it" : "them"} on Tavro again afterwards.`,
    })}`;
  }
  const limit = SOURCE_LIMITS.count;
  if (count > limit) {
    // They can never all be sources at once: say how many fit, not how many to remove.
    const places = localized(
      open === 0
        ? { de: "und alle Plätze sind belegt", en: "and all places are taken" }
        : open === 1
          ? { de: "und nur noch 1 Platz ist frei", en: "and only 1 place is free" }
          : { de: `und nur noch ${open} Plätze sind frei`, en: `and only ${open} places are free` },
    );
    return `${said} ${localized({
      de: `Höchstens ${limit} Quellen passen in Tavro, ${places}: Entferne, was du nicht mehr brauchst, und ziehe dann die Dateien, die du am dringendsten brauchst, noch einmal auf Tavro.`,
      en: `At most ${limit} sources fit in Tavro, ${places}: remove what you no longer need, then drop the files you need most on Tavro again.`,
    })}`;
  }
  const remove = localized(
    need === 1
      ? { de: "eine Quelle", en: "one source" }
      : { de: `${need} Quellen`, en: `${need} sources` },
  );
  const room =
    open === 0
      ? localized({
          de: `Alle ${limit} Plätze für Quellen sind belegt`,
          en: `All ${limit} places for sources are taken`,
        })
      : localized(
          open === 1
            ? {
                de: "Es ist nur noch Platz für 1 Quelle",
                en: "There is room for only 1 more source",
              }
            : {
                de: `Es ist nur noch Platz für ${open} Quellen`,
                en: `There is room for only ${open} more sources`,
              },
        );
  return `${said} ${localized({
    de: `${room}: Entferne zuerst ${remove}, dann ziehe ${one ? "die Datei" : "die Dateien"} noch einmal auf Tavro.`,
    en: `${room}: remove ${remove} first, then drop ${one ? "the file" : "the files"} on Tavro again.`,
  })}`;
}

/**
 * The notice after a pass that left files out, or undefined when every file was added.
 * `total` counts every file the student gave, `added` the new sources; `refusals` names every
 * other file read (found again, too) with its reason, and files with the same reason share one
 * line. `leftOut` names the files a drop held after its first twelve (`beyondLimit` counts them
 * when their names are not known), of which the notice names the first few; `free` is the number of places for sources still open.
 */
export function refusalNotice(input: {
  total: number;
  added: number;
  refusals: readonly Refusal[];
  leftOut?: readonly string[];
  beyondLimit?: number;
  free?: number;
  /** Said about files that were taken, such as a picture that is cut off. */
  notes?: readonly string[];
}): string | undefined {
  const leftOut = input.leftOut ?? [];
  const beyond = Math.max(input.beyondLimit ?? 0, leftOut.length);
  const notes = input.notes ?? [];
  if (input.refusals.length === 0 && beyond === 0 && notes.length === 0) return undefined;
  const parts: string[] = [];
  if (input.total > 1 && (input.refusals.length > 0 || beyond > 0)) {
    parts.push(
      localized({
        de: `${input.added} von ${input.total} Dateien hinzugefügt.`,
        en: `${input.added} of ${input.total} files added.`,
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
  if (beyond > 0) parts.push(leftOutLines(leftOut, beyond, input.free ?? beyond));
  return parts.join(" ");
}
