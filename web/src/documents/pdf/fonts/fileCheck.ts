// The table directory check that a font file passes before any parser sees it.
import { PDF_MESSAGES, PdfExportError } from "../messages";

const MAXIMUM_BYTES = 10_485_760;
const REQUIRED_TABLES = [
  "head",
  "hhea",
  "hmtx",
  "maxp",
  "cmap",
  "name",
  "OS/2",
  "post",
  "loca",
  "glyf",
];

/** Throws the invalid-font error unless the bytes are a static TrueType font's table directory. */
export function checkTrueTypeFile(bytes: Uint8Array): void {
  const invalid = () => new PdfExportError(PDF_MESSAGES.fontInvalid);
  if (bytes.length < 12 || bytes.length > MAXIMUM_BYTES) throw invalid();
  if (bytes[0] !== 0 || bytes[1] !== 1 || bytes[2] !== 0 || bytes[3] !== 0) throw invalid();
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const count = view.getUint16(4);
  const directoryEnd = 12 + 16 * count;
  if (count < 1 || count > 256 || directoryEnd > bytes.length) throw invalid();
  const tags = new Set<string>();
  for (let index = 0; index < count; index += 1) {
    const entry = 12 + 16 * index;
    const tag = String.fromCharCode(...bytes.subarray(entry, entry + 4));
    const offset = view.getUint32(entry + 8);
    const length = view.getUint32(entry + 12);
    if (tags.has(tag)) throw invalid();
    tags.add(tag);
    if (offset < directoryEnd || offset > bytes.length || offset + length > bytes.length)
      throw invalid();
  }
  if (REQUIRED_TABLES.some((tag) => !tags.has(tag)) || tags.has("fvar")) throw invalid();
}
