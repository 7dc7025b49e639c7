// SHA-256 through Web Crypto, which the shell's pages have because its scheme is a secure
// context. Used for the expected revision of workspace saves and for content fingerprints.

/** Lower-case hexadecimal SHA-256 of the text's UTF-8 bytes (64 characters). */
export async function sha256Hex(text: string): Promise<string> {
  const subtle = globalThis.crypto?.subtle;
  if (subtle === undefined) {
    throw new Error("SHA-256 is unavailable: the page is not running in a secure context.");
  }
  const digest = await subtle.digest("SHA-256", new TextEncoder().encode(text));
  return Array.from(new Uint8Array(digest), (byte) => byte.toString(16).padStart(2, "0")).join("");
}
