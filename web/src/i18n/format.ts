// Dates, times and numbers in the interface language. Times are always on the 24-hour clock.
import {
  currentLanguage,
  localeTag,
  localized,
  type Language,
  type LocalizedText,
} from "./language";

export type Moment = Date | number | string;

function toDate(moment: Moment): Date {
  return moment instanceof Date ? moment : new Date(moment);
}

function isValid(date: Date): boolean {
  return !Number.isNaN(date.getTime());
}

// A stored date that cannot be read is shown as it was stored rather than breaking the view.
function unreadable(moment: Moment): string {
  return typeof moment === "string" ? moment : "";
}

/** Hours and minutes, two digits each, e.g. "09:05". */
export function formatTime(moment: Moment): string {
  const date = toDate(moment);
  if (!isValid(date)) return unreadable(moment);
  return new Intl.DateTimeFormat(localeTag(), {
    hour: "2-digit",
    minute: "2-digit",
    hourCycle: "h23",
  }).format(date);
}

const DEFAULT_DATE: Intl.DateTimeFormatOptions = { day: "numeric", month: "long", year: "numeric" };

export function formatDate(
  moment: Moment,
  options: Intl.DateTimeFormatOptions = DEFAULT_DATE,
  language: Language = currentLanguage(),
): string {
  const date = toDate(moment);
  if (!isValid(date)) return unreadable(moment);
  return new Intl.DateTimeFormat(localeTag(language), options).format(date);
}

export function formatNumber(value: number, options?: Intl.NumberFormatOptions): string {
  return new Intl.NumberFormat(localeTag(), options).format(value);
}

/** "gerade eben", "vor 5 Min.", "vor 3 Std.", "gestern", "vor 4 Tagen" and their English forms. */
export function relativeTime(dateText: Moment, now: Moment = Date.now()): string {
  const date = toDate(dateText);
  const reference = toDate(now);
  if (!isValid(date) || !isValid(reference)) return unreadable(dateText);
  const minutes = Math.round((reference.getTime() - date.getTime()) / 60_000);
  if (minutes < 1) return localized({ de: "gerade eben", en: "just now" });
  if (minutes < 60) return localized({ de: `vor ${minutes} Min.`, en: `${minutes} min ago` });
  const hours = Math.round(minutes / 60);
  if (hours < 24) return localized({ de: `vor ${hours} Std.`, en: `${hours} h ago` });
  const days = Math.round(hours / 24);
  if (days === 1) return localized({ de: "gestern", en: "yesterday" });
  return localized({ de: `vor ${days} Tagen`, en: `${days} days ago` });
}

/** The count, a blank and the singular (count 1) or plural word. */
export function countLabel(count: number, singular: LocalizedText, plural: LocalizedText): string {
  return `${count} ${localized(count === 1 ? singular : plural)}`;
}

/** The text between the quotation marks of the interface language: „…“ or “…”. */
export function quoted(text: string): string {
  return localized({ de: `„${text}“`, en: `“${text}”` });
}
