import { describe, expect, it } from "vitest";
import { setLanguage, type Language } from "./language";
import { countLabel, formatDate, formatNumber, formatTime, quoted, relativeTime } from "./format";

const NOW = Date.parse("2025-03-10T12:00:00Z");
const ago = (milliseconds: number) => new Date(NOW - milliseconds).toISOString();
const SECOND = 1000;
const MINUTE = 60 * SECOND;
const HOUR = 60 * MINUTE;

describe.each<[Language, Record<string, string>]>([
  [
    "de",
    {
      s20: "gerade eben",
      s30: "vor 1 Min.",
      s89: "vor 1 Min.",
      m59: "vor 59 Min.",
      m59_6: "vor 1 Std.",
      h23: "vor 23 Std.",
      h30: "gestern",
      h36: "vor 2 Tagen",
      d10: "vor 10 Tagen",
      future: "gerade eben",
    },
  ],
  [
    "en",
    {
      s20: "just now",
      s30: "1 min ago",
      s89: "1 min ago",
      m59: "59 min ago",
      m59_6: "1 h ago",
      h23: "23 h ago",
      h30: "yesterday",
      h36: "2 days ago",
      d10: "10 days ago",
      future: "just now",
    },
  ],
])("relativeTime in %s", (language, expected) => {
  it.each([
    ["s20", 20 * SECOND],
    ["s30", 30 * SECOND],
    ["s89", 89 * SECOND],
    ["m59", 59 * MINUTE],
    ["m59_6", 59.6 * MINUTE],
    ["h23", 23 * HOUR],
    ["h30", 30 * HOUR],
    ["h36", 36 * HOUR],
    ["d10", 240 * HOUR],
    ["future", -5 * MINUTE],
  ])("%s", (key, milliseconds) => {
    setLanguage(language);
    expect(relativeTime(ago(milliseconds), NOW)).toBe(expected[key]);
  });
});

describe("formatting helpers", () => {
  it.each<[Language, string, string, string]>([
    ["de", "14:05", "10. März 2025", "1.234,5"],
    ["en", "14:05", "March 10, 2025", "1,234.5"],
  ])(
    "in %s use the 24-hour clock and the locale's dates and numbers",
    (language, time, date, number) => {
      setLanguage(language);
      expect(formatTime(new Date(2025, 2, 10, 14, 5))).toBe(time);
      expect(formatDate(new Date(2025, 2, 10, 9, 0))).toBe(date);
      expect(formatNumber(1234.5)).toBe(number);
    },
  );

  it("keeps midnight at 00, not 24 or 12", () => {
    setLanguage("en");
    expect(formatTime(new Date(2025, 2, 10, 0, 7))).toBe("00:07");
  });

  it("formats a date in an explicitly given language", () => {
    setLanguage("en");
    expect(formatDate("2025-03-10T09:00:00", undefined, "de")).toBe("10. März 2025");
  });

  it("shows an unreadable date as it was stored instead of failing", () => {
    expect(formatDate("not a date")).toBe("not a date");
    expect(formatTime(Number.NaN)).toBe("");
    expect(relativeTime("garbage", NOW)).toBe("garbage");
  });

  it("labels counts with the singular only for one", () => {
    setLanguage("de");
    const file = { de: "Datei", en: "file" };
    const files = { de: "Dateien", en: "files" };
    expect([0, 1, 2].map((count) => countLabel(count, file, files))).toEqual([
      "0 Dateien",
      "1 Datei",
      "2 Dateien",
    ]);
  });

  it.each([
    ["de", "„Was ist Osmose?“"],
    ["en", "“Was ist Osmose?”"],
  ] as const)("quotes in the marks of the interface language (%s)", (language, shown) => {
    setLanguage(language);
    expect(quoted("Was ist Osmose?")).toBe(shown);
  });
});
