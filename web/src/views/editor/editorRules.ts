// The editor's rules that do not need the editor: which link addresses it keeps, what an edit
// the document format cannot hold is called, and the title the title field leaves behind.
import { editorJsonToDocument, type TavroDocument } from "../../documents";
import { localized } from "../../i18n/language";
import { EDITOR_TEXTS as T } from "./texts";

export const TITLE_LIMIT = 240;

/** Only https addresses without a user name or password become links. */
export function isAllowedLink(address: string | undefined): boolean {
  if (address === undefined) return false;
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    return false;
  }
  return url.protocol === "https:" && url.username === "" && url.password === "";
}

/** What the student is told when an edit cannot be kept. */
export function invalidEditMessage(failure: unknown): string {
  const message = failure instanceof Error ? failure.message : "";
  const own = /nicht unterstützt|not supported/i.test(message)
    ? message
    : localized(T.beyondFormat);
  return `${own}${localized(T.notSaved)}`;
}

export type Conversion = { ok: true; document: TavroDocument } | { ok: false; message: string };

export function convertEdit(document: TavroDocument, tree: unknown): Conversion {
  try {
    return { ok: true, document: editorJsonToDocument(document, tree) };
  } catch (failure) {
    return { ok: false, message: invalidEditMessage(failure) };
  }
}

/** The document with the title field's text as its title, or undefined when nothing changes. */
export function retitled(document: TavroDocument, fieldText: string): TavroDocument | undefined {
  const title = fieldText.trim() === "" ? localized(T.untitled) : fieldText.trim();
  if (title === document.title) return undefined;
  // Later than before even when the stored time lies ahead of this clock.
  const last = Date.parse(document.updatedAt);
  const now = Date.now();
  const updatedAt = new Date(Number.isNaN(last) ? now : Math.max(now, last + 1)).toISOString();
  return { ...document, title, updatedAt };
}
