import { describe, expect, it } from "vitest";
import { csvNumberReading, csvNumberText, typeCellText } from "./cells";
import {
  csvTimeText,
  serialOfDate,
  timeCell,
  timeFormat,
  timeText,
  typedTime,
} from "./times";
import { dateText, isoDateText } from "./dates";

describe("durations and times of day", () => {
  it.each([
    ["[h]:mm", true],
    ["[mm]:ss", true],
    ["hh:mm", true],
    ["h:mm:ss AM/PM", true],
    ['[h]" Std. "mm', true],
    ["[$-407]hh:mm", true],
    ["mm:ss.0", true],
    ["yyyy-mm-dd hh:mm", false],
    ["dd.mm.yyyy", false],
    ["mm/dd/yy", false],
    ["0.00", false],
    ["General", false],
    ['"h"0', false],
  ])("%s is a time format: %s", (format, time) => {
    expect(timeFormat(format) !== undefined).toBe(time);
  });

  it.each([
    [37.5 / 24, "[h]:mm", "37:30"],
    [1.5 / 24, "[h]:mm", "1:30"],
    [54 / 24, "[h]:mm", "54:00"],
    [(4 * 60 + 5) / 86_400, "[mm]:ss", "04:05"],
    [(75 * 60 + 5) / 86_400, "[m]:ss", "75:05"],
    [9.5 / 24, "hh:mm", "09:30"],
    [(14 * 3600 + 5 * 60 + 10) / 86_400, "hh:mm:ss", "14:05:10"],
    [14.5 / 24, "h:mm AM/PM", "2:30 PM"],
    // A time of day of a date and time wraps at the day; a duration counts on.
    [46_000 + 9.5 / 24, "hh:mm", "09:30"],
    [-1.5 / 24, "[h]:mm", "-1:30"],
  ])("%d in %s shows as %s", (days, format, shown) => {
    expect(timeText(days, format)).toBe(shown);
  });

  it("takes the library's moment of 1899 back to the number of days", () => {
    expect(serialOfDate(new Date("1899-12-31T13:30:00.000Z"))).toBeCloseTo(37.5 / 24, 12);
    expect(serialOfDate(new Date("1904-01-01T01:30:00.000Z"), true)).toBeCloseTo(1.5 / 24, 12);
  });

  it.each([
    ["37:30", "[h]:mm", 37.5 / 24],
    ["1:30", "[h]:mm", 1.5 / 24],
    ["09:30", "hh:mm", 9.5 / 24],
    ["14:05:10", "hh:mm:ss", (14 * 3600 + 5 * 60 + 10) / 86_400],
    ["25:00", "[h]:mm", 25 / 24],
  ])("the text %s is a time in %s", (text, format, days) => {
    const cell = typedTime(text);
    expect(cell).toMatchObject({ type: "number", time: format, written: text });
    expect(cell!.value).toBeCloseTo(days, 12);
    // Every CSV writes it as written, which spreadsheet programs read as a time.
    expect(csvNumberText(cell!, "de")).toBe(text);
    expect(csvNumberText(cell!, "en")).toBe(text);
  });

  it.each([
    [timeCell(37.5 / 24, "[h]:mm"), "37:30"],
    // Minutes and seconds alone would read as hours and minutes.
    [timeCell(245 / 86_400, "[mm]:ss"), "0:04:05"],
    [timeCell(14.5 / 24, "h:mm AM/PM"), "14:30"],
    [timeCell(9.5 / 24, "hh:mm"), "09:30"],
  ])("a CSV writes %j as %s", (cell, text) => {
    expect(csvTimeText(cell.value, cell.time!, cell.written)).toBe(text);
    expect(csvNumberText(cell, "de")).toBe(text);
  });

  it.each(["3:1", "12:60", "1:2:3", "a:30", "12.30", "12:30 Uhr"])(
    "%s stays what it was",
    (text) => {
      expect(typedTime(text)).toBeUndefined();
    },
  );
});

describe("dates as the language writes them", () => {
  it.each([
    ["2026-12-01T09:30:00.000Z", "01.12.2026 09:30", "2026-12-01 09:30", "2026-12-01 09:30"],
    ["2026-12-01T00:00:00.000Z", "01.12.2026", "2026-12-01", "2026-12-01"],
    [
      "2026-12-01T09:30:15.000Z",
      "01.12.2026 09:30:15",
      "2026-12-01 09:30:15",
      "2026-12-01 09:30:15",
    ],
  ])("%s", (iso, de, en, csv) => {
    expect(dateText(iso, "de")).toBe(de);
    expect(dateText(iso, "en")).toBe(en);
    expect(isoDateText(iso)).toBe(csv);
    expect(isoDateText(iso)).not.toMatch(/T|Z/);
  });

  it("reads the CSV's date and time back as the same moment", () => {
    for (const delimiter of [";", ","]) {
      expect(typeCellText("2026-12-01 09:30", csvNumberReading(delimiter))).toEqual({
        type: "date",
        value: "2026-12-01T09:30:00.000Z",
        written: "2026-12-01 09:30",
      });
      expect(typeCellText("2026-12-01 24:30", csvNumberReading(delimiter)).type).toBe("text");
    }
  });
});
