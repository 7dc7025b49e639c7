// The login client and its stored session. Loaded on demand: only pages with a login address
// and key need it. The client keeps nothing itself; the native side holds the session sealed
// and bound to the login origin, and every request of the client goes through `cloudRequest`.
import {
  type AuthChangeEvent,
  GoTrueClient,
  isAuthError,
  isAuthSessionMissingError,
  type Session,
} from "@supabase/auth-js";
import { localized } from "../i18n/language";
import { invokeNative, isNative } from "../native";
import type { Settings } from "../settings/settings";
import { cloudRequest } from "./cloudRequest";
import { sendConfigure } from "./configure";
import { isPublicKey } from "./publicRules";
import { readStoredTokens, tokenExpiry } from "./storedCredentials";
import { CLOUD_TEXTS as T } from "./texts";

export type AuthClient = GoTrueClient;
export type { AuthChangeEvent, Session };

export class SessionRestoreError extends Error {
  override name = "SessionRestoreError";
  constructor(
    message: string,
    readonly retryable: boolean,
  ) {
    super(message);
  }
}

/** Codes with which the login service says a session is over for good. */
export const SESSION_ENDING_CODES = [
  "bad_jwt",
  "invalid_jwt",
  "refresh_token_not_found",
  "refresh_token_already_used",
  "session_not_found",
  "session_expired",
  "user_not_found",
  "user_banned",
];

export type AuthOptions = {
  /**
   * Whether this client refreshes its tokens. Only one window may: two clients refreshing
   * the same refresh token make the service answer `refresh_token_already_used`, which ends
   * the session for both windows. The workspace refreshes; the bar takes over what it saves.
   */
  autoRefreshToken?: boolean;
  /**
   * Whether to send the settings with `configure` first. The bar follows the settings the
   * workspace saved and leaves `configure` to the workspace, so a copy read a moment too early
   * never replaces newer settings.
   */
  configure?: boolean;
};

const API_VERSION_HEADER = "x-supabase-api-version";

/** Fetch for the login client: the same request as a `cloudRequest` to the login service. */
export function loginServiceFetch(settings: Settings): typeof fetch {
  return async (input, init) => {
    const url = new URL(input instanceof Request ? input.url : String(input));
    const response = await cloudRequest(
      settings,
      url.pathname + url.search,
      init ?? {},
      "supabase",
    );
    // The native side passes only a few response headers on. The service answers in the API
    // version the client asked for, and the client reads error codes by that version, so the
    // version goes back on the response.
    const asked = new Headers(init?.headers).get(API_VERSION_HEADER);
    if (asked === null || response.headers.has(API_VERSION_HEADER)) return response;
    const headers = new Headers(response.headers);
    headers.set(API_VERSION_HEADER, asked);
    return new Response(response.body, { status: response.status, headers });
  };
}

function sessionEnded(error: unknown): boolean {
  if (!isAuthError(error)) return false;
  const status = error.status ?? 0;
  if (status < 400 || status > 499 || status === 429) return false;
  return (
    isAuthSessionMissingError(error) ||
    (typeof error.code === "string" && SESSION_ENDING_CODES.includes(error.code))
  );
}

export function isExpired(accessToken: string, now = Date.now()): boolean {
  const expiry = tokenExpiry(accessToken);
  return expiry !== undefined && expiry * 1000 <= now;
}

export function disposeAuth(client: AuthClient): void {
  void client.stopAutoRefresh().catch(() => undefined);
}

export async function persistAuthState(
  supabaseUrl: string,
  event: AuthChangeEvent,
  session: Session | null,
): Promise<void> {
  if (!isNative) return;
  if (session === null && event !== "SIGNED_OUT") return;
  await invokeNative("set_session", {
    session: session === null ? null : JSON.stringify(session),
    supabaseUrl,
  });
}

/** The client for the settings' login service with the stored session restored, if any. */
export async function createAuth(
  settings: Settings,
  options: AuthOptions = {},
): Promise<AuthClient | undefined> {
  const { supabaseUrl, supabaseAnonKey } = settings;
  if (!supabaseUrl.startsWith("https://") || supabaseAnonKey === "") return undefined;
  if (!isPublicKey(supabaseAnonKey)) throw new Error(localized(T.keyNotAllowed));
  if (isNative && options.configure !== false) await sendConfigure(settings);

  const client = new GoTrueClient({
    url: `${supabaseUrl.replace(/\/$/, "")}/auth/v1`,
    headers: { apikey: supabaseAnonKey },
    persistSession: false,
    autoRefreshToken: options.autoRefreshToken ?? true,
    detectSessionInUrl: false,
    ...(isNative ? { fetch: loginServiceFetch(settings) } : {}),
  });
  try {
    await client.initialize();
    if (!isNative) return client;
    const stored = await invokeNative<unknown>("get_session", { supabaseUrl });
    if (typeof stored !== "string") return client;
    let tokens;
    try {
      tokens = readStoredTokens(stored);
    } catch {
      await invokeNative("set_session", { session: null, supabaseUrl });
      throw new SessionRestoreError(localized(T.unreadable), false);
    }
    // A client that does not refresh leaves an expired token to the one that does, and takes
    // over the refreshed session when it is saved.
    if (options.autoRefreshToken === false && isExpired(tokens.access_token)) return client;
    const { data, error } = await client.setSession(tokens);
    if (error !== null || data.session === null) {
      if (error !== null && sessionEnded(error)) {
        await invokeNative("set_session", { session: null, supabaseUrl });
        throw new SessionRestoreError(localized(T.invalidSession), false);
      }
      throw new SessionRestoreError(localized(T.unverified), true);
    }
    if (
      data.session.access_token !== tokens.access_token ||
      data.session.refresh_token !== tokens.refresh_token
    ) {
      await persistAuthState(supabaseUrl, "SIGNED_IN", data.session);
    }
    return client;
  } catch (failure) {
    disposeAuth(client);
    throw failure;
  }
}
