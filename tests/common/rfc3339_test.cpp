/*
 * Checks the RFC 3339 formatter and parser against tables of texts and Unix instants. Formatting
 * takes seconds and nanoseconds, or a system_clock time point, and gives UTC text with the
 * shortest fraction. It gives an empty string for years outside 0 to 9999. When parsing accepts a
 * text, it returns the UTC instant, the written offset in minutes and whether the second was 60.
 * Each entry in the refusal table must yield no value at all.
 */
#include "tavro/common/rfc3339.hpp"

#include <gtest/gtest.h>

namespace tavro {
namespace {

TEST(Rfc3339Format, WritesUtcWithTheShortestFraction) {
  struct Case {
    std::int64_t seconds;
    std::uint32_t nanos;
    const char* text;
  };
  // Nanoseconds of a billion or more carry into the seconds, so 1'500'000'000 adds one second and
  // leaves .5. Negative seconds count back from the epoch, so -1 with 500'000'000 is half a second
  // before midnight.
  const Case cases[] = {
      {1767600000, 0, "2026-01-05T08:00:00Z"},
      {1767600000, 120'000'000, "2026-01-05T08:00:00.12Z"},
      {1767600000, 1, "2026-01-05T08:00:00.000000001Z"},
      {1767600000, 999'999'999, "2026-01-05T08:00:00.999999999Z"},
      {1767600000, 1'500'000'000, "2026-01-05T08:00:01.5Z"},
      {0, 0, "1970-01-01T00:00:00Z"},
      {-1, 500'000'000, "1969-12-31T23:59:59.5Z"},
      {951782400, 0, "2000-02-29T00:00:00Z"},
      {-62167219200, 0, "0000-01-01T00:00:00Z"},
      {253402300799, 0, "9999-12-31T23:59:59Z"},
      {-62167219201, 0, ""},  // year -1
      {253402300800, 0, ""},  // year 10000
  };
  for (const auto& c : cases) {
    // The seconds are streamed so a failing row can be told apart, since both out-of-range rows
    // expect the same empty text.
    EXPECT_EQ(format_rfc3339_utc(c.seconds, c.nanos), c.text) << c.seconds;
  }
  const auto epoch_plus = std::chrono::system_clock::time_point(std::chrono::milliseconds(1500));
  EXPECT_EQ(format_rfc3339_utc(epoch_plus), "1970-01-01T00:00:01.5Z");
  // The value -1 ms lies before the epoch. The whole second rounds down to -1, and the fraction is
  // the 999 ms that remain rather than a negative fraction.
  const auto before = std::chrono::system_clock::time_point(std::chrono::milliseconds(-1));
  EXPECT_EQ(format_rfc3339_utc(before), "1969-12-31T23:59:59.999Z");
}

TEST(Rfc3339Parse, AcceptedTextsAndTheirInstants) {
  struct Case {
    const char* text;
    std::int64_t seconds;
    std::uint32_t nanos;
    std::int32_t offset;
  };
  // The seconds are always the UTC instant, while offset holds the written offset in minutes:
  // 09:30 at +01:30 is 08:00 UTC with 90. The last row uses +23:59, the widest offset at 1439
  // minutes, which moves the latest local time back by 23*3600+59*60 seconds. Fractions past nine
  // digits are cut off, not rounded.
  const Case cases[] = {
      {"2026-01-05T08:00:00Z", 1767600000, 0, 0},
      {"2026-01-05t08:00:00z", 1767600000, 0, 0},
      {"2026-01-05 08:00:00Z", 1767600000, 0, 0},  // a blank as separator
      {"2026-01-05\xC3\xA4"
       "08:00:00Z",
       1767600000, 0, 0},  // any one character separates
      {"2026-01-05T09:30:00+01:30", 1767600000, 0, 90},
      {"2026-01-05T06:00:00-02:00", 1767600000, 0, -120},
      {"2026-01-05T08:00:00-00:00", 1767600000, 0, 0},
      {"2026-01-05T08:00:00.5Z", 1767600000, 500'000'000, 0},
      {"2026-01-05T08:00:00.123456789Z", 1767600000, 123'456'789, 0},
      {"2026-01-05T08:00:00.1234567891234Z", 1767600000, 123'456'789, 0},  // rest ignored
      {"2024-02-29T00:00:00Z", 1709164800, 0, 0},
      {"2000-02-29T00:00:00Z", 951782400, 0, 0},
      {"0000-01-01T00:00:00Z", -62167219200, 0, 0},
      {"9999-12-31T23:59:59+23:59", 253402300799 - 23 * 3600 - 59 * 60, 0, 1439},
  };
  for (const auto& c : cases) {
    auto time = parse_rfc3339(c.text);
    ASSERT_TRUE(time.has_value()) << c.text;
    EXPECT_EQ(time->unix_seconds, c.seconds) << c.text;
    EXPECT_EQ(time->nanoseconds, c.nanos) << c.text;
    EXPECT_EQ(time->offset_minutes, c.offset) << c.text;
    // None of these rows has second 60, so the leap flag must stay clear.
    EXPECT_FALSE(time->leap_second) << c.text;
  }
}

TEST(Rfc3339Parse, RefusedTexts) {
  // Each entry must be refused as a whole. Blanks, a second zone or bytes after an otherwise valid
  // text are enough to refuse it.
  const char* refused[] = {
      "",
      "2026-01-05",
      "2026-01-05T08:00:00",        // no zone
      "2026-01-05T08:00Z",          // no seconds
      "2026-01-05T08:00:00ZZ",      // something after
      "2026-01-05T08:00:00Z ",      //
      " 2026-01-05T08:00:00Z",      //
      "2026-01-05T08:00:00.Z",      // fraction without digits
      "2026-01-05T08:00:00,5Z",     // comma fraction
      "2026-01-05T08:00:00+0100",   // offset without colon
      "2026-01-05T08:00:00+01",     //
      "2026-01-05T08:00:00+24:00",  // offset hour
      "2026-01-05T08:00:00+01:60",  // offset minute
      "2026-01-05T24:00:00Z",       // hour 24
      "2026-01-05T08:60:00Z",       // minute 60
      "2026-01-05T08:00:61Z",       // second 61
      "2026-13-05T08:00:00Z",       // month 13
      "2026-00-05T08:00:00Z",       // month 0
      "2026-01-00T08:00:00Z",       // day 0
      "2026-04-31T08:00:00Z",       // April has 30 days
      "2026-02-29T08:00:00Z",       // not a leap year
      "1900-02-29T08:00:00Z",       // century, not a leap year
      "26-01-05T08:00:00Z",         // short year
      "+2026-01-05T08:00:00Z",      //
      "2026-1-05T08:00:00Z",        // one-digit month
      "2026-01-05T8:00:00Z",        // one-digit hour
      "2026-01-05T08:00:00\xC3",    // broken zone byte
      "2026-01-05\xC3"
      "08:00:00Z",                   // a separator that is no character
      "2026-01-05TT08:00:00Z",       // two separators
      "2026-01-05T08:00:00z+01:00",  //
      "2026\xEF\xBC\x8D"
      "01-05T08:00:00Z",                                   // fullwidth hyphen
      "\xD9\xA2\xD9\xA0\xD9\xA2\xD9\xA6-01-05T08:00:00Z",  // Arabic-Indic digits
  };
  for (const char* text : refused) EXPECT_FALSE(parse_rfc3339(text).has_value()) << text;
}

// Second 60 is judged on the UTC time after the offset is applied, and must fall at 23:59:60 on
// the last day of its month. 00:59:60+01:00 becomes 23:59:60 on 31 December and passes, while
// 23:59:60+01:00 is 22:59:60 UTC and fails. 2015-02-28 counts as a last day because 2015 has no 29
// February.
TEST(Rfc3339Parse, SecondSixtyOnlyAtTheLastMinuteOfAMonthInUtc) {
  struct Case {
    const char* text;
    bool accepted;
  };
  const Case cases[] = {
      {"2016-12-31T23:59:60Z", true},
      {"2016-06-30T23:59:60Z", true},
      {"2016-02-29T23:59:60Z", true},       // last day of a leap February
      {"2017-01-01T00:59:60+01:00", true},  // 23:59:60 UTC on 31 December
      {"2016-12-31T18:59:60.5-05:00", true},
      {"2016-12-31T23:59:60+01:00", false},  // 22:59:60 UTC
      {"2016-12-31T23:58:60Z", false},
      {"2016-12-30T23:59:60Z", false},  // not the last day
      {"2015-02-28T23:59:60Z", true},
      {"2016-02-28T23:59:60Z", false},  // 2016 has a 29 February
      {"2016-12-31T22:59:60Z", false},
  };
  for (const auto& c : cases) {
    auto time = parse_rfc3339(c.text);
    EXPECT_EQ(time.has_value(), c.accepted) << c.text;
    if (time) {
      EXPECT_TRUE(time->leap_second);
      // An accepted leap second is reported as the second before it. Characters 11 to 18 of the
      // formatted text are the time of day, and they must read 23:59:59.
      EXPECT_EQ(format_rfc3339_utc(time->unix_seconds, 0).substr(11, 8), "23:59:59") << c.text;
    }
  }
}

}  // namespace
}  // namespace tavro
