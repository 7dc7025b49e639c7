// The name a result file is saved under, derived from the result's title.
import { localized } from "../../i18n/language";
import {
  COPY_SUFFIX,
  NATIVE_NAME_BYTES,
  cutName,
  withoutFormatCharacters,
} from "../worker/export/fileName";

const CHARACTER_LIMIT = 80;
const DEFAULT_NAME = { de: "Tavro-Ergebnis", en: "Tavro result" };

/**
 * Characters a file system or the native save refuses become spaces; the title is cut at whole
 * characters to 80 and to what fits the native byte limit with the extension and the copy's
 * suffix, and never starts with a dot (which would hide the file and which the native save
 * refuses).
 */
export function resultFileName(title: string, format: string): string {
  const extension = `.${format}`;
  const cleaned = withoutFormatCharacters(title)
    // eslint-disable-next-line no-control-regex
    .replace(/[\\/:*?<>|"\u0000-\u001f]/g, " ")
    .replace(/\s+/g, " ")
    .trim()
    .replace(/^[.\s]+/, "");
  const cut = cutName(
    cleaned,
    CHARACTER_LIMIT,
    NATIVE_NAME_BYTES - new TextEncoder().encode(extension).length - COPY_SUFFIX.length,
  ).replace(/[.\s]+$/, "");
  return `${cut === "" ? localized(DEFAULT_NAME) : cut}${extension}`;
}
