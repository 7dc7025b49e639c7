/*
 * Converts between Unix seconds and RFC 3339 text on the proleptic Gregorian calendar. Formatting
 * splits seconds into a day number and a second of day, writes the date and time fields, and adds
 * only the significant digits of the fraction. Parsing reads fixed-width fields with the digits
 * and literal helpers, which move a shared cursor only on success, and checks each range. It then
 * applies the offset to get Unix seconds, and accepts second 60 only as the last second of a month
 * in UTC.
 */
#include "tavro/common/rfc3339.hpp"

#include <array>

#include "tavro/common/utf8.hpp"

namespace tavro {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  // This rounds toward negative infinity, unlike plain /. floor_div(-1, 86400) is -1 rather than
  // 0, so a time just before the epoch falls on the previous day.
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // January and February count as months of the previous year, so each computational year starts
  // in March and ends with any leap day. Eras are 400-year blocks of 146097 days. Trace for
  // 1970-01-01: y 1969, era 4, yoe 369, doy 306, doe 135080, and 4*146097 + 135080 - 719468 gives
  // 0.
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = floor_div(y, 400);
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct CivilDate {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

CivilDate civil_from_days(std::int64_t days) {
  days += 719468;
  const std::int64_t era = floor_div(days, 146097);
  const auto doe = static_cast<unsigned>(days - era * 146097);
  // This reverses days_from_civil. doe is the day within the era, yoe the year within it after the
  // leap days are removed, and mp the month counted from March; day 0 gives back 1970-01-01.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned day = doy - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
  return {year, month, day};
}

bool is_leap_year(std::int64_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

unsigned days_in_month(std::int64_t year, unsigned month) {
  constexpr std::array<unsigned, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

void append_digits(std::string& out, std::int64_t value, int width) {
  std::string digits = std::to_string(value);
  // Pads with zeros up to width and never truncates; every caller passes a non-negative value.
  if (static_cast<int>(digits.size()) < width) out.append(width - digits.size(), '0');
  out += digits;
}

// Reads `count` ASCII digits at `at`.
std::optional<unsigned> digits(std::string_view text, std::size_t& at, std::size_t count) {
  // The cursor must be within the text, and it moves only when all count characters are digits.
  if (text.size() - at < count) return std::nullopt;
  unsigned value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[at + i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  at += count;
  return value;
}

bool literal(std::string_view text, std::size_t& at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

}  // namespace

std::string format_rfc3339_utc(std::int64_t unix_seconds, std::uint32_t nanoseconds) {
  // Whole seconds held in nanoseconds move into unix_seconds first: 1'500'000'000 ns adds one
  // second and leaves 500'000'000.
  unix_seconds += nanoseconds / 1'000'000'000;
  nanoseconds %= 1'000'000'000;
  const std::int64_t days = floor_div(unix_seconds, kSecondsPerDay);
  const std::int64_t second_of_day = unix_seconds - days * kSecondsPerDay;
  const CivilDate date = civil_from_days(days);
  // A year outside 0 to 9999 does not fit four digits, so the empty string marks an out-of-range
  // time.
  if (date.year < 0 || date.year > 9999) return {};

  std::string out;
  out.reserve(30);
  append_digits(out, date.year, 4);
  out += '-';
  append_digits(out, date.month, 2);
  out += '-';
  append_digits(out, date.day, 2);
  out += 'T';
  append_digits(out, second_of_day / 3600, 2);
  out += ':';
  append_digits(out, second_of_day / 60 % 60, 2);
  out += ':';
  append_digits(out, second_of_day % 60, 2);
  if (nanoseconds != 0) {
    std::string fraction;
    append_digits(fraction, nanoseconds, 9);
    // Trailing zeros are cut: 500'000'000 ns becomes ".5" and 1'000 ns becomes ".000001".
    fraction.erase(fraction.find_last_not_of('0') + 1);
    out += '.';
    out += fraction;
  }
  out += 'Z';
  return out;
}

std::string format_rfc3339_utc(std::chrono::system_clock::time_point time) {
  const auto since_epoch =
      std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
  // floor_div keeps the remainder non-negative. -1 ns becomes second -1 plus 999'999'999 ns, which
  // formats as 1969-12-31T23:59:59.999999999Z.
  const std::int64_t seconds = floor_div(since_epoch, 1'000'000'000);
  return format_rfc3339_utc(seconds,
                            static_cast<std::uint32_t>(since_epoch - seconds * 1'000'000'000));
}

std::optional<Rfc3339Time> parse_rfc3339(std::string_view text) noexcept {
  std::size_t at = 0;
  const auto year = digits(text, at, 4);
  if (!year || !literal(text, at, '-')) return std::nullopt;
  const auto month = digits(text, at, 2);
  if (!month || *month < 1 || *month > 12 || !literal(text, at, '-')) return std::nullopt;
  const auto day = digits(text, at, 2);
  if (!day || *day < 1 || *day > days_in_month(*year, *month)) return std::nullopt;
  if (!decode_utf8_scalar(text, at)) return std::nullopt;  // the separator: any one character
  const auto hour = digits(text, at, 2);
  if (!hour || *hour > 23 || !literal(text, at, ':')) return std::nullopt;
  const auto minute = digits(text, at, 2);
  if (!minute || *minute > 59 || !literal(text, at, ':')) return std::nullopt;
  const auto second = digits(text, at, 2);
  // Second 60 is let through here and checked as a leap second further down.
  if (!second || *second > 60) return std::nullopt;

  Rfc3339Time time;
  if (literal(text, at, '.')) {
    std::size_t count = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      // Digits past the ninth are consumed but dropped, which truncates to nanoseconds; fewer
      // digits are scaled up, so ".5" becomes 500'000'000.
      if (count < 9)
        time.nanoseconds = time.nanoseconds * 10 + static_cast<unsigned>(text[at] - '0');
      ++count;
      ++at;
    }
    if (count == 0) return std::nullopt;
    for (std::size_t i = count; i < 9; ++i) time.nanoseconds *= 10;
  }

  if (literal(text, at, 'Z') || literal(text, at, 'z')) {
    time.offset_minutes = 0;
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    const int sign = text[at] == '-' ? -1 : 1;
    ++at;
    const auto offset_hours = digits(text, at, 2);
    // The offset must be hh:mm with hours up to 23, and "-00:00" gives the same result as
    // "+00:00".
    if (!offset_hours || *offset_hours > 23 || !literal(text, at, ':')) return std::nullopt;
    const auto offset_minutes = digits(text, at, 2);
    if (!offset_minutes || *offset_minutes > 59) return std::nullopt;
    time.offset_minutes = sign * static_cast<std::int32_t>(*offset_hours * 60 + *offset_minutes);
  } else {
    return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;

  time.leap_second = *second == 60;
  // A leap second counts as :59, so unix_seconds stays on the Unix scale, and leap_second keeps
  // the difference.
  const unsigned counted_second = time.leap_second ? 59 : *second;
  time.unix_seconds = days_from_civil(*year, *month, *day) * kSecondsPerDay + *hour * 3600 +
                      *minute * 60 + counted_second -
                      static_cast<std::int64_t>(time.offset_minutes) * 60;
  if (time.leap_second) {
    const std::int64_t utc_day = floor_div(time.unix_seconds, kSecondsPerDay);
    const CivilDate utc = civil_from_days(utc_day);
    // After the offset is applied, the counted second must be 23:59:59 UTC on the last day of that
    // UTC month. 23:59:60+01:00 lands at 22:59:59 UTC and is rejected.
    if (time.unix_seconds - utc_day * kSecondsPerDay != kSecondsPerDay - 1 ||
        utc.day != days_in_month(utc.year, utc.month)) {
      return std::nullopt;
    }
  }
  return time;
}

}  // namespace tavro
