// The two tokens a stored session text must carry before it is handed to the login client.
import { base64UrlJsonObject } from "./publicRules";

export type StoredTokens = { access_token: string; refresh_token: string };

const TOKEN_PIECE = /^[A-Za-z0-9_-]+$/;

/** The tokens of a stored session, or an error naming what is unreadable. */
export function readStoredTokens(text: string): StoredTokens {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    throw new Error("Invalid stored credentials");
  }
  const record = (typeof value === "object" && value !== null ? value : {}) as Record<
    string,
    unknown
  >;
  const { access_token: access, refresh_token: refresh } = record;
  if (typeof access !== "string" || typeof refresh !== "string") {
    throw new Error("Invalid stored credentials");
  }
  if (access.trim() === "" || refresh.trim() === "") throw new Error("Invalid stored credentials");
  const pieces = access.split(".");
  const wellFormed =
    pieces.length === 3 &&
    pieces.every((piece) => TOKEN_PIECE.test(piece)) &&
    base64UrlJsonObject(pieces[0]!) !== undefined &&
    base64UrlJsonObject(pieces[1]!) !== undefined;
  if (!wellFormed) throw new Error("Invalid stored JWT");
  return { access_token: access, refresh_token: refresh };
}

/** The expiry (seconds since the epoch) a token states, if any. */
export function tokenExpiry(accessToken: string): number | undefined {
  const payload = base64UrlJsonObject(accessToken.split(".")[1] ?? "");
  return typeof payload?.exp === "number" ? payload.exp : undefined;
}
