import { describe, expect, it } from "vitest";
import { setLanguage } from "../i18n/language";
import { signInFailure } from "./authFailure";

const authError = (fields: Record<string, unknown>) => ({ __isAuthError: true, ...fields });

describe("signInFailure", () => {
  it.each([
    [
      "an expired or wrong code",
      authError({ code: "otp_expired", status: 403, message: "Token has expired or is invalid" }),
      "Der Code stimmt nicht oder ist abgelaufen. Fordere einen neuen an.",
      "The code is wrong or has expired. Ask for a new one.",
    ],
    [
      "too many codes",
      authError({ code: "over_email_send_rate_limit", status: 429, message: "rate limited" }),
      "Zu viele Versuche. Warte einen Moment und versuche es dann erneut.",
      "Too many attempts. Wait a moment, then try again.",
    ],
    [
      "a refused address",
      authError({ code: "email_address_invalid", status: 400, message: "invalid" }),
      "Diese E-Mail-Adresse wird nicht angenommen. Prüfe sie bitte.",
      "This email address isn't accepted. Please check it.",
    ],
    [
      "an unreachable service",
      authError({ name: "AuthRetryableFetchError", status: 0, message: "Failed to fetch" }),
      "Der Anmeldedienst ist gerade nicht erreichbar. Prüfe deine Verbindung.",
      "The sign-in service can't be reached right now. Check your connection.",
    ],
    [
      "any other refusal",
      authError({ code: "unexpected_failure", status: 500, message: "Database error" }),
      "Die Anmeldung hat nicht geklappt. Versuche es erneut.",
      "Signing in didn't work. Please try again.",
    ],
  ])("says %s in the page's own words", (_name, failure, de, en) => {
    setLanguage("de");
    expect(signInFailure(failure)).toBe(de);
    setLanguage("en");
    expect(signInFailure(failure)).toBe(en);
  });

  it("hands failures that are not the login service's back unchanged", () => {
    const native = { code: "CLOUD_OFFLINE", message: "Du bist offline." };
    expect(signInFailure(native)).toBe(native);
  });
});
