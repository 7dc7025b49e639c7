// What the login service's refusals mean for a student. Its own messages are English and
// technical ("Token has expired or is invalid"), so the page says it in its own words.
import { localized } from "../i18n/language";
import { CLOUD_TEXTS as T } from "./texts";

type AuthFailure = { __isAuthError: true; code?: unknown; status?: unknown; name?: unknown };

function isAuthFailure(failure: unknown): failure is AuthFailure {
  return (
    typeof failure === "object" &&
    failure !== null &&
    (failure as { __isAuthError?: unknown }).__isAuthError === true
  );
}

const RATE_LIMITED = new Set([
  "over_request_rate_limit",
  "over_email_send_rate_limit",
  "over_sms_send_rate_limit",
]);

/**
 * The page's text for a failed sign-in step; failures that do not come from the login
 * service (for example a `NativeError` of the request) are handed back unchanged.
 */
export function signInFailure(failure: unknown): unknown {
  if (!isAuthFailure(failure)) return failure;
  const code = typeof failure.code === "string" ? failure.code : "";
  if (code === "otp_expired") return localized(T.codeInvalid);
  if (RATE_LIMITED.has(code) || failure.status === 429) return localized(T.tooManyAttempts);
  if (code === "email_address_invalid" || code === "validation_failed")
    return localized(T.emailInvalid);
  if (failure.name === "AuthRetryableFetchError") return localized(T.loginUnreachable);
  return localized(T.signInFailed);
}
