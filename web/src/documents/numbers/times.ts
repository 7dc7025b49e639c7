// Durations and times of day as spreadsheets hold them: a number of days shown by a time
// format ("[h]:mm" shows 1.5625 as 37:30, "hh:mm" shows 0.3958 as 09:30). They stay numbers,
// so a sum of them is a duration again; the format decides how every file writes them.
import type { Cell } from "../model/workbook";

type NumberCell = Extract<Cell, { type: "number" }>;

const SECONDS_PER_DAY = 86_400;
const MS_PER_DAY = SECONDS_PER_DAY * 1_000;
// Days from the spreadsheet epoch (1899-12-30) to 1970-01-01; a 1904 workbook counts from
// 1904-01-01, 1462 days later.
const EPOCH_1970 = 25_569;
const EPOCH_1904 = 1_462;

/** A format's shown parts without quoted text, escapes, fills, colours and locale tags. */
function bareFormat(format: string): string {
  return (
    format
      .split(";")[0]!
      .replace(/"[^"]*"/g, "")
      .replace(/\\./g, "")
      .replace(/[_*]./g, "")
      .replace(/\[(?![hms]+\])[^\]]*\]/gi, "")
      .replace(/AM\/PM|A\/P/gi, "")
      // Tenths and hundredths of a second ("mm:ss.0").
      .replace(/(?<=s)\.0+/gi, "")
  );
}

/**
 * The format when it shows a duration or a time of day and no date: hours, minutes or seconds
 * ("[h]:mm", "[mm]:ss", "hh:mm", "h:mm:ss AM/PM"), no day, month or year. None otherwise.
 */
export function timeFormat(format: string | undefined): string | undefined {
  if (format === undefined || format.length > 40) return undefined;
  const bare = bareFormat(format);
  if (/[dyeg]/i.test(bare) || /[0#?]/.test(bare)) return undefined;
  return /[hs]|\[m+\]/i.test(bare) ? format : undefined;
}

/** The spreadsheet number (days) of a moment the spreadsheet library read from a time cell. */
export function serialOfDate(moment: Date, date1904 = false): number {
  const days = moment.getTime() / MS_PER_DAY + EPOCH_1970 - (date1904 ? EPOCH_1904 : 0);
  // Whole milliseconds: the library rounded the serial to them.
  return Math.round(days * MS_PER_DAY) / MS_PER_DAY;
}

const pad = (value: number, width: number) => String(value).padStart(width, "0");

/**
 * A number of days as its time format shows it: "37:30" for 1.5625 in "[h]:mm", "09:30" for
 * 0.3958 in "hh:mm". Elapsed units ("[h]") count on past a day; others wrap at it. A negative
 * duration is written with a minus.
 */
export function timeText(days: number, format: string): string {
  const bare = bareFormat(format);
  const twelve = /AM\/PM|A\/P/i.test(format.split(";")[0]!);
  const negative = days < 0;
  const seconds = Math.round(Math.abs(days) * SECONDS_PER_DAY);
  const tokens = bare.match(/\[h+\]|\[m+\]|\[s+\]|h+|m+|s+|[^hms[\]]+/gi) ?? [];
  const elapsed = tokens.find((token) => token.startsWith("["))?.[1]?.toLowerCase();
  const inDay = elapsed === undefined ? seconds % SECONDS_PER_DAY : seconds;
  const hours = Math.floor(inDay / 3600);
  let text = "";
  for (const token of tokens) {
    const unit = token.replace(/[[\]]/g, "");
    const lower = unit[0]?.toLowerCase();
    const width = Math.min(unit.length, 2);
    const wide = token.startsWith("[");
    if (lower === "h") {
      const shown = wide ? hours : twelve ? (((hours % 24) + 11) % 12) + 1 : hours % 24;
      text += pad(shown, width);
    } else if (lower === "m") {
      text += pad(wide ? Math.floor(inDay / 60) : Math.floor(inDay / 60) % 60, width);
    } else if (lower === "s") {
      text += pad(wide ? inDay : inDay % 60, width);
    } else {
      text += token;
    }
  }
  if (twelve) text = `${text.trimEnd()} ${hours % 24 < 12 ? "AM" : "PM"}`;
  return `${negative ? "-" : ""}${text.trim()}`;
}

/**
 * A duration or time of day as a CSV file writes it, so that spreadsheet programs of every
 * language read it as that time: as shown where it shows hours on a 24-hour clock ("37:30",
 * "09:30"), else in hours, minutes and seconds ("0:04:05" for "04:05" in "[mm]:ss", which
 * would read as four hours; "14:30" for "2:30 PM").
 */
export function csvTimeText(days: number, format: string, written?: string): string {
  const bare = bareFormat(format);
  const seconds = /s/i.test(bare);
  if (/h/i.test(bare)) {
    if (/AM\/PM|A\/P/i.test(format.split(";")[0]!)) {
      return timeText(days, seconds ? "hh:mm:ss" : "hh:mm");
    }
    return written !== undefined && TIME_TEXT.test(written) ? written : timeText(days, format);
  }
  return timeText(days, "[h]:mm:ss");
}

/** A duration or time of day as a number cell that keeps its format and shown text. */
export function timeCell(days: number, format: string): NumberCell {
  return { type: "number", value: days, time: format, written: timeText(days, format) };
}

// "37:30", "1:30", "09:30:15": hours, minutes and optional seconds as a text writes them.
const TIME_TEXT = /^(-?)(\d{1,4}):([0-5]\d)(?::([0-5]\d))?$/;
// "7:05 PM", "08:15 am", "11:30:15 p.m.": a time of day on the twelve-hour clock.
const TWELVE_HOURS = /^(0?[1-9]|1[0-2]):([0-5]\d)(?::([0-5]\d))?[ \u00a0\u202f]?([ap])\.?m\.?$/i;
// "1:05:30 h", "37:30 Std.": hours and minutes with their unit; "04:05 min": minutes and
// seconds.
const WITH_UNIT =
  /^(-?\d{1,4}:[0-5]\d(?::[0-5]\d)?)([ \u00a0\u202f]?)(h|Std\.?)$|^(-?)(\d{1,4}):([0-5]\d)([ \u00a0\u202f]?)(min)$/;

/** A time format's literal text: the unit after a duration as written ("1:05:30 h"). */
const literal = (space: string, unit: string) => `"${space === "" ? "" : " "}${unit}"`;

function clockTime(text: string): NumberCell | undefined {
  const match = TWELVE_HOURS.exec(text);
  if (match === null) return undefined;
  const [, hours = "", minutes = "", seconds, half = ""] = match;
  const hour = (Number(hours) % 12) + (half.toLowerCase() === "p" ? 12 : 0);
  const total = hour * 3600 + Number(minutes) * 60 + Number(seconds ?? 0);
  // The English tag keeps "AM" and "PM" in every language ("nachm." in a German program).
  const format = `[$-409]${hours.length === 2 ? "hh" : "h"}:mm${seconds === undefined ? "" : ":ss"} AM/PM`;
  return { type: "number", value: total / SECONDS_PER_DAY, time: format, written: text };
}

function unitTime(text: string): NumberCell | undefined {
  const match = WITH_UNIT.exec(text);
  if (match === null) return undefined;
  if (match[1] !== undefined) {
    const time = typedTime(match[1]);
    if (time === undefined) return undefined;
    const hours = time.time!.replace(/^hh/, "[hh]");
    return { ...time, time: `${hours}${literal(match[2]!, match[3]!)}`, written: text };
  }
  const [, , , , minus = "", minutes = "", seconds = "", space = "", unit = ""] = match;
  const total = Number(minutes) * 60 + Number(seconds);
  const days = ((minus === "" ? 1 : -1) * total) / SECONDS_PER_DAY;
  const format = `[${minutes.length >= 2 ? "mm" : "m"}]:ss${literal(space, unit)}`;
  return { type: "number", value: days === 0 ? 0 : days, time: format, written: text };
}

/**
 * A text written as hours and minutes (and seconds) as a duration or time of day, or none:
 * "09:30" and "14:05:10" are times of day, "37:30" and "1:30" durations, "7:05 PM" a time of
 * day on the twelve-hour clock, "1:05:30 h" and "04:05 min" durations with their unit; each
 * shows as written.
 */
export function typedTime(text: string): NumberCell | undefined {
  const match = TIME_TEXT.exec(text);
  if (match === null) return clockTime(text) ?? unitTime(text);
  const [, minus, hours = "", minutes = "", seconds] = match;
  const total = Number(hours) * 3600 + Number(minutes) * 60 + Number(seconds ?? 0);
  const clock = minus === "" && hours.length === 2 && Number(hours) < 24;
  const hourPart = clock ? "hh" : "[h]";
  const format = `${hourPart}:mm${seconds === undefined ? "" : ":ss"}`;
  const days = ((minus === "" ? 1 : -1) * total) / SECONDS_PER_DAY;
  return { type: "number", value: days === 0 ? 0 : days, time: format, written: text };
}
