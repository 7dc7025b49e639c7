// RFC 3339 times: a time that reads writes back (in UTC) to a text that reads to the same
// instant, unless that instant lies outside the years 0000..9999 in UTC, which the writer
// leaves empty (an offset can move 0000-01-01 or 9999-12-31 across that edge).
#include <cstddef>
#include <cstdint>

#include "fuzz_input.hpp"
#include "tavro/common/rfc3339.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavro;
  const auto time = parse_rfc3339(fuzz::as_text(data, size));
  if (!time) return 0;
  fuzz::require(time->nanoseconds < 1'000'000'000, "nanoseconds below one second");
  const auto written = format_rfc3339_utc(time->unix_seconds, time->nanoseconds);
  if (written.empty()) return 0;
  const auto again = parse_rfc3339(written);
  fuzz::require(
      again && again->unix_seconds == time->unix_seconds && again->nanoseconds == time->nanoseconds,
      "written time reads back to the same instant");
  return 0;
}
