import { describe, expect, it } from "vitest";
import { csvNumberReading, csvNumberText, typeCellText } from "./cells";
import { csvTimeText, serialOfDate, timeCell, timeFormat, timeText, typedTime } from "./times";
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

describe("clock times and durations as students write them", () => {
  it.each([
    // Clock times, also with a leading zero, and a logger's seconds.
    ["08:15", 8.25 / 24, "hh:mm", "08:15"],
    ["04:05", (4 * 60 + 5) / 1440, "hh:mm", "04:05"],
    ["09:30:15", (9 * 3600 + 30 * 60 + 15) / 86_400, "hh:mm:ss", "09:30:15"],
    // The twelve-hour clock.
    ["7:05 PM", (19 * 60 + 5) / 1440, "[$-409]h:mm AM/PM", "7:05 PM"],
    ["08:15 AM", 8.25 / 24, "[$-409]hh:mm AM/PM", "08:15 AM"],
    ["12:30 am", 0.5 / 24, "[$-409]hh:mm AM/PM", "12:30 AM"],
    ["12:00 p.m.", 0.5, "[$-409]hh:mm AM/PM", "12:00 PM"],
    ["11:59:30 PM", (23 * 3600 + 59 * 60 + 30) / 86_400, "[$-409]hh:mm:ss AM/PM", "11:59:30 PM"],
    // Durations with their unit: the format writes the unit again.
    ["1:05:30 h", (3600 + 5 * 60 + 30) / 86_400, '[h]:mm:ss" h"', "1:05:30"],
    ["37:30h", 37.5 / 24, '[h]:mm"h"', "37:30"],
    ["09:30 Std.", 9.5 / 24, '[hh]:mm" Std."', "09:30"],
    ["04:05 min", (4 * 60 + 5) / 86_400, '[mm]:ss" min"', "04:05"],
    // What worked before: durations past a day and negative ones.
    ["37:30", 37.5 / 24, "[h]:mm", "37:30"],
    ["-1:30", -1.5 / 24, "[h]:mm", "-1:30"],
  ])("%s is %d days in %s", (text, days, format, shown) => {
    const cell = typedTime(text);
    expect(cell?.value).toBeCloseTo(days, 12);
    expect(cell).toMatchObject({ time: format, written: text });
    expect(timeFormat(format)).toBe(format);
    // The format shows the time as written, its unit being the format's literal text.
    expect(timeText(cell!.value, format)).toBe(shown);
  });

  it.each(["13:05 PM", "0:30 AM", "7:60 PM", "1:05:30 kg", "1.5", "08:15 Uhr x"])(
    "%s is no time",
    (text) => expect(typedTime(text)).toBeUndefined(),
  );

  it("writes a duration with its unit to a CSV as a time every program reads", () => {
    const cell = typedTime("1:05:30 h")!;
    expect(csvTimeText(cell.value, cell.time!, cell.written)).toBe("1:05:30");
    const lap = typedTime("04:05 min")!;
    expect(csvTimeText(lap.value, lap.time!, lap.written)).toBe("0:04:05");
    const evening = typedTime("7:05 PM")!;
    expect(csvTimeText(evening.value, evening.time!, evening.written)).toBe("19:05");
  });
});
