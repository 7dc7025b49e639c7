// A page or selection the browser extension sent, turned into the arguments of a text source.
// The native bridge accepts any RFC 3339 time; the source record wants UTC with "Z", so an
// offset is converted here rather than refusing a page the browser was told was received.
import { formatTime } from "../i18n/format";
import { localized } from "../i18n/language";
import type { TextSourceOptions } from "./intake";
import { INTAKE_TEXTS } from "./messages";

export type BrowserCapture = {
  text: string;
  title: string;
  url: string;
  scope: "selection" | "accessible-page";
  capturedAt: string;
};

function isCapture(value: unknown): value is BrowserCapture {
  if (typeof value !== "object" || value === null) return false;
  const record = value as Record<string, unknown>;
  return ["text", "title", "url", "scope", "capturedAt"].every(
    (key) => typeof record[key] === "string",
  );
}

/** The capture time as UTC with "Z"; the current time when it cannot be read. */
export function utcCaptureTime(text: string, now = new Date()): string {
  const parsed = Date.parse(text);
  return Number.isNaN(parsed) ? now.toISOString() : new Date(parsed).toISOString();
}

export function browserCaptureSource(
  payload: unknown,
): { text: string; name: string; options: TextSourceOptions } | undefined {
  if (!isCapture(payload)) return undefined;
  const capturedAt = utcCaptureTime(payload.capturedAt);
  const what = payload.scope === "selection" ? INTAKE_TEXTS.selectedText : INTAKE_TEXTS.pageContent;
  return {
    text: payload.text,
    name: payload.title,
    options: {
      kind: "browser",
      source: payload.url,
      capturedAt,
      scope: `${localized(what)} · ${formatTime(capturedAt)}`,
    },
  };
}
