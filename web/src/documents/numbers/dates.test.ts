import { describe, expect, it } from "vitest";
import { languageReading, readTable, typeCellText } from "./cells";
import { columnDayOrder, dateFormat, dateFormatText, shownDateText, typedDate } from "./dates";

const GERMAN = languageReading("de");
const ENGLISH = languageReading("en");

describe("dates as students write them", () => {
  it.each([
    // German, as documents write a date.
    ["01.12.2026", "dmy", "2026-12-01T00:00:00.000Z", "dd.mm.yyyy"],
    ["1.12.26", "dmy", "2026-12-01T00:00:00.000Z", "d.mm.yy"],
    ["1.5.26", "dmy", "2026-05-01T00:00:00.000Z", "d.m.yy"],
    ["1.5.99", "dmy", "1999-05-01T00:00:00.000Z", "d.m.yy"],
    ["01.12.2026 09:30", "dmy", "2026-12-01T09:30:00.000Z", "dd.mm.yyyy hh:mm"],
    ["01.12.2026 9:30:05", "dmy", "2026-12-01T09:30:05.000Z", "dd.mm.yyyy h:mm:ss"],
    // A four-digit year makes dots a date in any language.
    ["01.12.2026", "mdy", "2026-12-01T00:00:00.000Z", "dd.mm.yyyy"],
    // Slashes in the language's or the column's order.
    ["12/01/2026", "mdy", "2026-12-01T00:00:00.000Z", "mm\\/dd\\/yyyy"],
    ["01/12/2026", "dmy", "2026-12-01T00:00:00.000Z", "dd\\/mm\\/yyyy"],
    ["12/1/26 14:05", "mdy", "2026-12-01T14:05:00.000Z", "mm\\/d\\/yy hh:mm"],
    // ISO, shown as written.
    ["2026-12-01", "dmy", "2026-12-01T00:00:00.000Z", "yyyy-mm-dd"],
    ["2026-12-01 09:30:05", "mdy", "2026-12-01T09:30:05.000Z", "yyyy-mm-dd hh:mm:ss"],
  ] as const)("%s (%s) is %s in %s", (text, order, value, format) => {
    const cell = typedDate(text, order);
    expect(cell).toMatchObject({ type: "date", value });
    expect(dateFormat(cell!)).toBe(format);
    expect(shownDateText(cell!, "en")).toBe(text);
  });

  it.each([
    // Numbers, versions and references stay what they are.
    ["1.5", GERMAN, "number"],
    ["1.234.567", GERMAN, "number"],
    ["1.5.10", ENGLISH, "text"],
    // Days that do not exist, and days before March 1900, which have no common serial.
    ["31.02.2026", GERMAN, "text"],
    ["29.02.1900", GERMAN, "text"],
    ["01.12.1850", GERMAN, "text"],
    ["1850-12-01", GERMAN, "text"],
    ["01.12.2026 24:00", GERMAN, "text"],
    // Slashes that tell no order without the language stay text.
    ["03/04/2026", { decimalComma: false, dotGroups: false }, "text"],
    ["13/04/2026", { decimalComma: false, dotGroups: false }, "date"],
    // Machine stamps with a zone are dates; without one they would depend on the reader.
    ["2026-12-01T09:30:05Z", ENGLISH, "date"],
    ["2026-12-01T09:30:05", ENGLISH, "text"],
  ] as const)("%s reads as %s", (text, reading, type) => {
    expect(typeCellText(text, reading).type).toBe(type);
  });

  it("reads a column's slashed dates in the order its cells tell", () => {
    expect(columnDayOrder(["03/04/2026", "25/04/2026"])).toBe("dmy");
    expect(columnDayOrder(["03/04/2026", "04/25/2026"])).toBe("mdy");
    expect(columnDayOrder(["03/04/2026", "25/04/2026", "04/25/2026"])).toBeUndefined();
    // An English table whose day comes first, as a British student writes it.
    const table = readTable(
      [
        ["Date", "Distance"],
        ["03/04/2026", "5.2"],
        ["25/04/2026", "7.5"],
      ],
      ENGLISH,
    );
    expect(table.cells[1]![0]).toMatchObject({ value: "2026-04-03T00:00:00.000Z" });
  });

  it("keeps a short year as text among texts, where it may be a version", () => {
    const table = readTable(
      [
        ["Paket", "Stand"],
        ["a", "1.5.10"],
        ["b", "neu"],
      ],
      GERMAN,
    );
    expect(table.cells[1]![1]).toEqual({ type: "text", value: "1.5.10" });
    const dates = readTable([["Tag"], ["1.5.26"], ["2.5.26"]], GERMAN);
    expect(dates.cells[2]![0]).toMatchObject({ type: "date", value: "2026-05-02T00:00:00.000Z" });
  });
});

describe("a date as its spreadsheet format shows it", () => {
  const moment = "2026-12-01T09:30:05.000Z";
  it.each([
    ["dd.mm.yyyy hh:mm:ss", "de", "01.12.2026 09:30:05"],
    ["DD\\.MM\\.YYYY", "en", "01.12.2026"],
    ['[$-407]d". "mmm yyyy', "en", "1. Dez 2026"],
    ["d. mmm yyyy", "de", "1. Dez 2026"],
    ["mmm-yy", "en", "Dec-26"],
    ["mmmm d, yyyy", "en", "December 1, 2026"],
    ["dddd, d. mmmm yyyy", "de", "Dienstag, 1. Dezember 2026"],
    ["m/d/yy h:mm AM/PM", "en", "12/1/26 9:30 AM"],
    ["yyyy-mm-dd hh:mm", "de", "2026-12-01 09:30"],
  ] as const)("%s shows %s", (format, language, shown) => {
    expect(dateFormatText(moment, format, language)).toBe(shown);
  });

  it("shows a date without its own format as the language writes one, never as a stamp", () => {
    expect(shownDateText({ type: "date", value: moment }, "de")).toBe("01.12.2026 09:30:05");
    expect(shownDateText({ type: "date", value: moment }, "en")).toBe("2026-12-01 09:30:05");
  });
});
