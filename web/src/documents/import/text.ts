// Decoding a text file: UTF-8, or UTF-16 with its byte-order mark, strictly; binary refused.
import { fail } from "./errors";
import { IMPORT_LIMITS } from "./limits";
import { IMPORT_MESSAGES } from "./messages";

// NUL and the C0 controls other than tab, line feed, form feed and carriage return.
// eslint-disable-next-line no-control-regex -- these control characters are what marks binary data
const BINARY = /[\u0000-\u0008\u000B\u000E-\u001F]/;

function decoderFor(bytes: Uint8Array): { label: string; skip: number } {
  if (bytes[0] === 0xff && bytes[1] === 0xfe) return { label: "utf-16le", skip: 2 };
  if (bytes[0] === 0xfe && bytes[1] === 0xff) return { label: "utf-16be", skip: 2 };
  return { label: "utf-8", skip: 0 };
}

/** The file's text with a leading U+FEFF removed and every line end made LF. */
export function decodeText(bytes: Uint8Array): string {
  const { label, skip } = decoderFor(bytes);
  let text: string;
  try {
    text = new TextDecoder(label, { fatal: true, ignoreBOM: true }).decode(bytes.subarray(skip));
  } catch {
    fail(IMPORT_MESSAGES.textEncoding);
  }
  if (BINARY.test(text)) fail(IMPORT_MESSAGES.textEncoding);
  if (text.startsWith("\uFEFF")) text = text.slice(1);
  text = text.replace(/\r\n?/g, "\n");
  if (text.length > IMPORT_LIMITS.textCharacters) fail(IMPORT_MESSAGES.textTooLong);
  return text;
}
