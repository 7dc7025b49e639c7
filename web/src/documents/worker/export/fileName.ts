// The file name an exported file is offered under.
import { graphemes } from "../../../i18n/graphemes";
import { localized } from "../../../i18n/language";
import { EXPORT_MESSAGES } from "./messages";

const RESERVED = /^(?:con|prn|aux|nul|com[1-9]|lpt[1-9])(?:\.|$)/i;
/** The native save refuses names of more UTF-8 bytes than this (extension included). */
export const NATIVE_NAME_BYTES = 180;
/** Put before the extension of the copy saved beside a changed original. */
export const COPY_SUFFIX = "-Tavro";
const CHARACTER_LIMIT = 120;

const encoder = new TextEncoder();

/** The longest start of `text` of whole graphemes within both limits. */
export function cutName(text: string, characters: number, bytes: number): string {
  let result = "";
  let used = 0;
  for (const { segment } of graphemes(text)) {
    const size = encoder.encode(segment).length;
    if ([...result].length + [...segment].length > characters || used + size > bytes) break;
    result += segment;
    used += size;
  }
  return result;
}

// Invisible format characters (bidi overrides can make "fdp.exe" look like "exe.pdf"), except
// the joiners that spell words and emoji.
const FORMAT_CHARACTERS = /(?![\u200c\u200d])\p{Cf}/gu;

/** The text without invisible format characters; every offered file name drops them. */
export function withoutFormatCharacters(text: string): string {
  return text.replace(FORMAT_CHARACTERS, "");
}

export function exportFileName(name: string, extension: string): string {
  let base = withoutFormatCharacters(name)
    .normalize("NFC")
    // eslint-disable-next-line no-control-regex
    .replace(/[<>:/\\|?*"\u0000-\u001f]/g, "")
    .replace(/[. ]+$/, "")
    .trim();
  // A name the native save would refuse is cut to fit: at most 120 characters, never a split
  // character, within its byte limit, and without a leading dot.
  base = base.replace(/^[.\s]+/, "");
  base = cutName(
    base,
    CHARACTER_LIMIT,
    NATIVE_NAME_BYTES - encoder.encode(`.${extension}`).length - COPY_SUFFIX.length,
  )
    .replace(/[. ]+$/, "")
    .trim();
  if (RESERVED.test(base)) base = `Tavro-${base}`;
  if (base === "") base = localized(EXPORT_MESSAGES.defaultName);
  return `${base}.${extension}`;
}
