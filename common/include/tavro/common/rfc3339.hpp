// RFC 3339 date-times: the UTC form written to logs and replies, and a strict reader.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavro {

// "YYYY-MM-DDTHH:MM:SS", then ".<nanoseconds without trailing zeros>" only when they are not
// zero, then "Z". Empty when the year lies outside 0..9999. Nanoseconds of a second or more
// carry into the seconds.
std::string format_rfc3339_utc(std::int64_t unix_seconds, std::uint32_t nanoseconds);
std::string format_rfc3339_utc(std::chrono::system_clock::time_point time);

struct Rfc3339Time {
  std::int64_t unix_seconds = 0;    // the instant; a leap second counts as the second before it
  std::uint32_t nanoseconds = 0;    // from the first nine fraction digits
  std::int32_t offset_minutes = 0;  // east of UTC; 0 for "Z"
  bool leap_second = false;         // written as second 60
  bool operator==(const Rfc3339Time&) const = default;
};

// Reads exactly: a 4-digit year, "-", month 01..12, "-", a day that exists in that month,
// any one character as the separator, hour 00..23, ":", minute 00..59, ":", second 00..60,
// optionally "." and one or more digits (those after the ninth are ignored), then "Z" or "z"
// or an offset "+HH:MM"/"-HH:MM" (00..23, 00..59), and nothing after. Second 60 only when
// the instant in UTC is 23:59:60 on the last day of a month.
std::optional<Rfc3339Time> parse_rfc3339(std::string_view text) noexcept;

}  // namespace tavro
