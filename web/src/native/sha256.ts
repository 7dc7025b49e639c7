// SHA-256 through Web Crypto, which the shell's pages have because its scheme is a secure
// context. Used for the expected revision of workspace saves and for content fingerprints.
import { joined, nextTurn, TEXT_SLICE_UNITS, utf8InSlices } from "./textSlices";

function hex(digest: ArrayBuffer): string {
  return Array.from(new Uint8Array(digest), (byte) => byte.toString(16).padStart(2, "0")).join("");
}

/** Lower-case hexadecimal SHA-256 of the text's UTF-8 bytes (64 characters). */
export function sha256Hex(text: string): Promise<string> {
  return sha256HexInSlices(text, TEXT_SLICE_UNITS);
}

/**
 * `sha256Hex` with a long text (a stored workspace) encoded in slices of `sliceUnits`, so the
 * page keeps its turn while it is hashed.
 */
export async function sha256HexInSlices(text: string, sliceUnits: number): Promise<string> {
  const subtle = globalThis.crypto?.subtle;
  if (subtle === undefined) {
    throw new Error("SHA-256 is unavailable: the page is not running in a secure context.");
  }
  if (text.length <= sliceUnits) {
    return hex(await subtle.digest("SHA-256", new TextEncoder().encode(text)));
  }
  const bytes = joined((await utf8InSlices(text, { sliceUnits })).chunks);
  // Putting the pieces together and the digest's own copy of them are each a long step on a
  // text of tens of megabytes; the page gets its turn between the two.
  await nextTurn();
  return hex(await subtle.digest("SHA-256", bytes));
}
