// Dates and date-times as students and spreadsheet programs write them: read from a cell's text
// ("01.12.2026", "1.12.26 9:30", "12/01/2026", "2026-12-01 09:30:05") into a moment whose UTC
// fields are the date as written, with the spreadsheet format that shows it the same way again;
// and a date cell shown as its format writes it, for the assistant and the text forms.
import type { Language } from "../../i18n/language";
import type { Cell } from "../model/workbook";

export type DateCell = Extract<Cell, { type: "date" }>;

// The first day spreadsheet programs count alike: the 1900 system counts a 29 February 1900
// that never was, and days before 1900 have no serial at all (a negative one in some
// programs). Earlier dates stay text as written.
const FIRST_DAY = Date.UTC(1900, 2, 1);

// A date, or a date and time that names UTC: with a "T" but no "Z" the moment would depend on
// the reader's time zone, so such a cell stays text. A date and clock time after a space
// ("2026-12-01 09:30", as spreadsheets and the CSV export write them) is a spreadsheet's time
// of day, which names no zone: held as that clock time in UTC, as spreadsheet files hold it.
const ISO =
  /^(\d{4}-\d{2}-\d{2})(?:T\d{2}:\d{2}:(\d{2})(?:\.\d+)?Z| ([01]\d|2[0-3]):[0-5]\d(:[0-5]\d)?)?$/;
// A clock time after a day written with dots or slashes: "9:30", "09:30:15".
const CLOCK = "(?: (\\d{1,2}):([0-5]\\d)(?::([0-5]\\d))?)?";
// "01.12.2026", "1.12.26": day, month, year, as German writes a date.
const DOTTED = new RegExp(`^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4}|\\d{2})${CLOCK}$`);
// "12/01/2026", "1/12/26": the order of day and month is the language's or the column's.
const SLASHED = new RegExp(`^(\\d{1,2})/(\\d{1,2})/(\\d{4}|\\d{2})${CLOCK}$`);

/**
 * Which of a slashed date's first two numbers is the day: "dmy" ("01/12/2026" is the first of
 * December), "mdy" (the twelfth of January), or none when only a number above 12 tells.
 */
export type DayOrder = "dmy" | "mdy";

/** Whether a date cell was read from a text with a two-digit year ("1.12.26"). */
export function shortYear(cell: DateCell): boolean {
  return cell.written !== undefined && /(?:^|[^y])yy(?:$| )/.test(cell.format ?? "");
}

/** A two-digit year as spreadsheet programs read it: 30 to 99 are 1930 to 1999, others 20xx. */
const fullYear = (year: string) =>
  year.length === 4 ? Number(year) : Number(year) + (Number(year) < 30 ? 2000 : 1900);

const token = (digits: string, letter: string) => (digits.length >= 2 ? letter + letter : letter);

function clockFormat(hours: string | undefined, seconds: string | undefined): string {
  if (hours === undefined) return "";
  return ` ${token(hours, "h")}:mm${seconds === undefined ? "" : ":ss"}`;
}

function moment(
  year: number,
  month: number,
  day: number,
  clock: readonly (string | undefined)[],
): Date | undefined {
  const [hours = "0", minutes = "0", seconds = "0"] = clock;
  if (Number(hours) > 23) return undefined;
  const time = Date.UTC(year, month - 1, day, Number(hours), Number(minutes), Number(seconds));
  const read = new Date(time);
  // "31.02.2026" does not roll over into March.
  if (read.getUTCMonth() !== month - 1 || read.getUTCDate() !== day) return undefined;
  return time < FIRST_DAY ? undefined : read;
}

function isoDate(text: string): DateCell | undefined {
  const match = ISO.exec(text);
  if (match === null) return undefined;
  const [whole, day = "", utcSeconds, clockHours, clockSeconds] = match;
  const iso =
    whole.length === 10
      ? `${whole}T00:00:00Z`
      : clockHours !== undefined
        ? `${whole.replace(" ", "T")}${clockSeconds === undefined ? ":00" : ""}Z`
        : whole;
  const read = new Date(iso);
  if (Number.isNaN(read.getTime()) || read.getTime() < FIRST_DAY) return undefined;
  const value = read.toISOString();
  if (!value.startsWith(day)) return undefined;
  // A machine stamp shows as the language writes a date; an ISO day and time as written. The
  // format of both is the ISO one with the clock time and seconds they have.
  return utcSeconds === undefined
    ? { type: "date", value, written: text }
    : { type: "date", value };
}

/**
 * The day order a column's slashed dates are written in, from the cells that tell it ("13/01"
 * is day first, "01/13" month first); none when no cell tells or the cells disagree.
 */
export function columnDayOrder(texts: readonly string[]): DayOrder | undefined {
  let found: DayOrder | undefined;
  for (const text of texts) {
    const match = SLASHED.exec(text.trim());
    if (match === null) continue;
    const first = Number(match[1]);
    const second = Number(match[2]);
    const order =
      first > 12 && second <= 12 ? "dmy" : second > 12 && first <= 12 ? "mdy" : undefined;
    if (order === undefined) continue;
    if (found !== undefined && found !== order) return undefined;
    found = order;
  }
  return found;
}

/**
 * A cell text written as a date or a date and clock time, or none: ISO ("2026-12-01",
 * "2026-12-01 09:30:05", "2026-12-01T09:30:05Z"), with dots as German writes it ("01.12.2026",
 * "1.12.26 9:30") or with slashes in `order` ("12/01/2026" in "mdy"; without an order only
 * where a number above 12 tells which is the day). The cell keeps the text and the spreadsheet
 * format that shows it so. A day that does not exist or lies before March 1900 is no date.
 */
export function typedDate(text: string, order?: DayOrder): DateCell | undefined {
  if (text.length < 6 || text.length > 40) return undefined;
  const iso = isoDate(text);
  if (iso !== undefined) return iso;
  const dotted = DOTTED.exec(text);
  const slashed = dotted === null ? SLASHED.exec(text) : null;
  const match = dotted ?? slashed;
  if (match === null) return undefined;
  const [, first = "", second = "", year = "", hours, minutes, seconds] = match;
  // "1.5.10" may as well be a version; with dots, a short year is a date where days come first.
  if (dotted !== null && year.length === 2 && order !== "dmy") return undefined;
  const monthFirst =
    slashed !== null &&
    (order === "mdy" || (order === undefined && Number(second) > 12 && Number(first) <= 12));
  if (slashed !== null && order === undefined && Number(first) <= 12 && Number(second) <= 12) {
    return undefined;
  }
  const [day, month] = monthFirst ? [second, first] : [first, second];
  const read = moment(fullYear(year), Number(month), Number(day), [hours, minutes, seconds]);
  if (read === undefined) return undefined;
  const mark = dotted !== null ? "." : "\\/";
  const parts = monthFirst
    ? [token(month, "m"), token(day, "d")]
    : [token(day, "d"), token(month, "m")];
  const format = `${parts.join(mark)}${mark}${year.length === 4 ? "yyyy" : "yy"}${clockFormat(hours, seconds)}`;
  return { type: "date", value: read.toISOString(), format, written: text };
}

const pad = (value: number, width: number) => String(value).padStart(width, "0");

const MONTHS: Record<Language, readonly string[]> = {
  de: [
    "Januar",
    "Februar",
    "März",
    "April",
    "Mai",
    "Juni",
    "Juli",
    "August",
    "September",
    "Oktober",
    "November",
    "Dezember",
  ],
  en: [
    "January",
    "February",
    "March",
    "April",
    "May",
    "June",
    "July",
    "August",
    "September",
    "October",
    "November",
    "December",
  ],
};
const DAYS: Record<Language, readonly string[]> = {
  de: ["Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"],
  en: ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"],
};
// Locale tags of a format that name the language of its month and day names.
const GERMAN_TAG = /^\$[^-]*-(?:[0-9a-f]*0)?(?:407|807|c07|1007|1407)$/i;
const ENGLISH_TAG = /^\$[^-]*-(?:[0-9a-f]*0)?(?:409|809|c09|1009|1409|1809)$/i;

// The formats whose look a spreadsheet program takes from the reader's settings (the library
// names the built-in short date and date-time so): they say nothing of how the student wrote it.
const SYSTEM_FORMATS = new Set(["mm-dd-yy", 'm/d/yy "h":mm', "general"]);

/** Whether a spreadsheet's date format is its own, not the reader's short date. */
export function ownDateFormat(format: string | undefined): string | undefined {
  if (format === undefined || format.length > 60) return undefined;
  return SYSTEM_FORMATS.has(format.trim().toLowerCase()) ? undefined : format;
}

type Part = { unit: "y" | "m" | "d" | "h" | "s" | "n"; width: number } | { text: string };

/** A date format's first section as units and literal text. */
function parts(format: string): { parts: Part[]; language?: Language; twelve: boolean } {
  const section = format.split(";")[0]!;
  const found: Part[] = [];
  let language: Language | undefined;
  let twelve = false;
  for (let at = 0; at < section.length;) {
    const rest = section.slice(at);
    const char = section[at]!;
    const run = /^([yYmMdDhHsS])\1*/.exec(rest)?.[0];
    if (char === '"') {
      const end = section.indexOf('"', at + 1);
      found.push({ text: section.slice(at + 1, end < 0 ? undefined : end) });
      at = end < 0 ? section.length : end + 1;
    } else if (char === "\\") {
      found.push({ text: section[at + 1] ?? "" });
      at += 2;
    } else if (char === "[") {
      const end = section.indexOf("]", at);
      const tag = section.slice(at + 1, end < 0 ? undefined : end);
      if (GERMAN_TAG.test(tag)) language = "de";
      else if (ENGLISH_TAG.test(tag)) language = "en";
      at = end < 0 ? section.length : end + 1;
    } else if (/^(?:AM\/PM|A\/P)/i.test(rest)) {
      twelve = true;
      found.push({ text: "\u0000" });
      at += /^AM\/PM/i.test(rest) ? 5 : 3;
    } else if (char === "_" || char === "*") {
      at += 2;
    } else if (run !== undefined) {
      found.push({ unit: run[0]!.toLowerCase() as "y", width: run.length });
      at += run.length;
    } else {
      found.push({ text: char });
      at += 1;
    }
  }
  // "m" after an hour or before seconds counts minutes.
  const units = found.flatMap((part, index) => ("unit" in part ? [index] : []));
  units.forEach((index, position) => {
    const part = found[index] as { unit: string; width: number };
    if (part.unit !== "m" || part.width > 2) return;
    const before = found[units[position - 1] ?? -1] as { unit: string } | undefined;
    const after = found[units[position + 1] ?? -1] as { unit: string } | undefined;
    if (before?.unit === "h" || after?.unit === "s") part.unit = "n";
  });
  return { parts: found, ...(language !== undefined && { language }), twelve };
}

/**
 * A date as a spreadsheet format writes it: "dd.mm.yyyy hh:mm:ss" shows "01.12.2026 09:30:05",
 * 'd". "mmm yyyy' with a German tag or in German "1. Dez 2026", "mmm-yy" "Dec-26". Month and
 * day names are those of the format's locale tag, else of the language.
 */
export function dateFormatText(iso: string, format: string, language: Language): string {
  const read = new Date(iso);
  if (Number.isNaN(read.getTime())) return iso;
  const shape = parts(format);
  const names = shape.language ?? language;
  const hours = read.getUTCHours();
  let text = "";
  for (const part of shape.parts) {
    if ("text" in part) {
      text += part.text === "\u0000" ? (hours < 12 ? "AM" : "PM") : part.text;
      continue;
    }
    const { unit, width } = part;
    if (unit === "y") {
      text += width <= 2 ? pad(read.getUTCFullYear() % 100, 2) : pad(read.getUTCFullYear(), 4);
    } else if (unit === "m") {
      const month = read.getUTCMonth();
      const name = MONTHS[names][month]!;
      text +=
        width <= 2
          ? pad(month + 1, width)
          : width === 3
            ? name.slice(0, 3)
            : width === 5
              ? name[0]
              : name;
    } else if (unit === "d") {
      const name = DAYS[names][read.getUTCDay()]!;
      text +=
        width <= 2
          ? pad(read.getUTCDate(), width)
          : width === 3
            ? name.slice(0, names === "de" ? 2 : 3)
            : name;
    } else if (unit === "h") {
      text += pad(shape.twelve ? ((hours + 11) % 12) + 1 : hours, Math.min(width, 2));
    } else if (unit === "n") {
      text += pad(read.getUTCMinutes(), Math.min(width, 2));
    } else {
      text += pad(read.getUTCSeconds(), Math.min(width, 2));
    }
  }
  return text;
}

/**
 * A date cell's moment as the language writes a date: "01.12.2026 09:30" in German,
 * "2026-12-01 09:30" in English; a date without a time of day without the time, seconds only
 * where there are any. The moment's UTC fields are the date and time as written.
 */
export function dateText(iso: string, language: Language): string {
  const read = new Date(iso);
  if (Number.isNaN(read.getTime())) return iso;
  const day = pad(read.getUTCDate(), 2);
  const month = pad(read.getUTCMonth() + 1, 2);
  const year = pad(read.getUTCFullYear(), 4);
  const date = language === "de" ? `${day}.${month}.${year}` : `${year}-${month}-${day}`;
  return withClock(date, read);
}

/** A date cell's moment as ISO date and clock time, read as a date by spreadsheet programs. */
export function isoDateText(iso: string): string {
  const read = new Date(iso);
  if (Number.isNaN(read.getTime())) return iso;
  return withClock(read.toISOString().slice(0, 10), read);
}

function withClock(date: string, read: Date): string {
  const seconds = read.getUTCSeconds();
  const clock = read.getUTCHours() * 60 + read.getUTCMinutes() + seconds;
  if (clock === 0 && read.getUTCMilliseconds() === 0) return date;
  const time = `${pad(read.getUTCHours(), 2)}:${pad(read.getUTCMinutes(), 2)}`;
  return `${date} ${time}${seconds === 0 ? "" : `:${pad(seconds, 2)}`}`;
}

/**
 * A date cell as the student sees it: as written, else as its spreadsheet format shows it,
 * else as the language writes a date ("01.12.2026 09:30:05"), never as a machine stamp.
 */
export function shownDateText(cell: DateCell, language: Language): string {
  if (cell.written !== undefined) return cell.written;
  if (cell.format !== undefined) return dateFormatText(cell.value, cell.format, language);
  return dateText(cell.value, language);
}

/** Whether the moment lies before the first day spreadsheet programs count alike. */
export function beforeSpreadsheetDays(iso: string): boolean {
  return Date.parse(iso) < FIRST_DAY;
}

/**
 * The spreadsheet format of a date cell: its own, else an ISO day with the clock time it has
 * ("yyyy-mm-dd", "yyyy-mm-dd hh:mm", "yyyy-mm-dd hh:mm:ss").
 */
export function dateFormat(cell: DateCell): string {
  if (cell.format !== undefined) return cell.format;
  const read = new Date(cell.value);
  const seconds = read.getUTCSeconds() !== 0 || /:\d\d:\d\d$/.test(cell.written ?? "");
  if (read.getTime() % 86_400_000 === 0 && cell.written?.includes(":") !== true) {
    return "yyyy-mm-dd";
  }
  return `yyyy-mm-dd hh:mm${seconds ? ":ss" : ""}`;
}
