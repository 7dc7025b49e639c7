// What the pages accept as a cloud address and as the login service's key. Stricter than the
// native rule in refusing a path, so a typed address is either a bare origin or an error.

export const PUBLIC_ORIGIN_ERROR =
  "Verwende eine öffentliche HTTPS-Projektadresse ohne Pfad, Zugangsdaten, Query oder abweichenden Port.";

const ADDRESS_LIMIT = 2_048;
const KEY_LIMIT = 8_192;
const LOCAL_NAMES = ["localhost", "local", "internal"];
const DOTTED_QUAD = /^\d{1,3}(?:\.\d{1,3}){3}$/;

/** The origin of a public https address without path, credentials, query or other port. */
export function publicOrigin(text: string): string {
  if (text.length > ADDRESS_LIMIT) throw new Error(PUBLIC_ORIGIN_ERROR);
  let url: URL;
  try {
    url = new URL(text.trim());
  } catch {
    throw new Error(PUBLIC_ORIGIN_ERROR);
  }
  const name = url.hostname.replace(/\.+$/, "").toLowerCase();
  const refused =
    url.protocol !== "https:" ||
    url.username !== "" ||
    url.password !== "" ||
    url.search !== "" ||
    url.hash !== "" ||
    // The parser turns "https://host?" into an empty search; the raw text still holds it.
    /[?#]/.test(text.trim()) ||
    (url.pathname !== "" && url.pathname !== "/") ||
    (url.port !== "" && url.port !== "443") ||
    !name.includes(".") ||
    name.includes(":") ||
    DOTTED_QUAD.test(name) ||
    LOCAL_NAMES.some((local) => name === local || name.endsWith(`.${local}`));
  if (refused) throw new Error(PUBLIC_ORIGIN_ERROR);
  return url.origin;
}

/** The login service's current public key form: this prefix, then a key body. */
export const PUBLISHABLE_KEY_PREFIX = "sb_publishable_";
const PUBLISHABLE_BODY = /^[A-Za-z0-9_-]+$/;
// Token pieces are unpadded base64url; the native side refuses padding too, so a padded key
// is refused here rather than accepted and then failing in the settings.
const TOKEN_PIECE = /^[A-Za-z0-9_-]+$/;

/** Bytes of unpadded base64url text, or undefined when it is not that. */
export function base64UrlBytes(text: string): Uint8Array | undefined {
  if (!TOKEN_PIECE.test(text) || text.length % 4 === 1) return undefined;
  const standard = text.replace(/-/g, "+").replace(/_/g, "/");
  try {
    const binary = atob(standard + "=".repeat((4 - (standard.length % 4)) % 4));
    return Uint8Array.from(binary, (character) => character.charCodeAt(0));
  } catch {
    return undefined;
  }
}

/** The JSON object a base64url piece holds, or undefined. */
export function base64UrlJsonObject(piece: string): Record<string, unknown> | undefined {
  const bytes = base64UrlBytes(piece);
  if (bytes === undefined) return undefined;
  try {
    const value: unknown = JSON.parse(new TextDecoder("utf-8", { fatal: true }).decode(bytes));
    return typeof value === "object" && value !== null && !Array.isArray(value)
      ? (value as Record<string, unknown>)
      : undefined;
  } catch {
    return undefined;
  }
}

/** True only for a publishable key or a token of the anonymous role; secret keys never pass. */
export function isPublicKey(key: string): boolean {
  if (key === "" || key.length > KEY_LIMIT) return false;
  if (key.startsWith(PUBLISHABLE_KEY_PREFIX))
    return PUBLISHABLE_BODY.test(key.slice(PUBLISHABLE_KEY_PREFIX.length));
  const pieces = key.split(".");
  if (pieces.length !== 3 || !pieces.every((piece) => TOKEN_PIECE.test(piece))) return false;
  return base64UrlJsonObject(pieces[1]!)?.role === "anon";
}
