/*
 * Reads the helper's command line. parse_helper_args scans for the first "--window" and "--pid"
 * and hands the token after each to parse_u32 or parse_i32. Both rest on parse_decimal, which
 * takes an optional sign and decimal digits only and yields nothing for other text or values out
 * of the type's range.
 */
#include "helper_args.hpp"

#include <charconv>
#include <limits>

namespace tavro::capture_helper {
namespace {

// Digits only after an optional sign; from_chars would accept neither "+" nor stop at a
// blank the way the rule wants.
template <class T>
std::optional<T> parse_decimal(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // An empty text, a lone sign, or any "-" for the unsigned type (even "-0") fails here.
  if (text.empty() || (negative && !std::numeric_limits<T>::is_signed)) return std::nullopt;
  std::int64_t magnitude = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    magnitude = magnitude * 10 + (c - '0');
    // The cap at 2^32 stops the int64 accumulator from overflowing on long digit runs while
    // leaving exact range checks below: "4294967296" passes here and fails the uint32 range check,
    // "-2147483648" is kept as the int32 minimum.
    if (magnitude > std::int64_t{std::numeric_limits<std::uint32_t>::max()} + 1)
      return std::nullopt;
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value < std::int64_t{std::numeric_limits<T>::min()} ||
      value > std::int64_t{std::numeric_limits<T>::max()}) {
    return std::nullopt;
  }
  return static_cast<T>(value);
}

}  // namespace

std::optional<std::uint32_t> parse_u32(std::string_view text) {
  return parse_decimal<std::uint32_t>(text);
}

std::optional<std::int32_t> parse_i32(std::string_view text) {
  return parse_decimal<std::int32_t>(text);
}

HelperArgs parse_helper_args(std::span<const std::string_view> args) {
  HelperArgs parsed;
  bool window_seen = false;
  bool pid_seen = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const bool is_window = args[i] == "--window";
    const bool is_pid = args[i] == "--pid";
    if (!is_window && !is_pid) continue;
    std::optional<std::string_view> value;
    // The value is simply the next token, and the loop still visits that token later: "--window
    // --pid 5" fails to parse "--pid" as the window, then reads 5 as the pid.
    if (i + 1 < args.size()) value = args[i + 1];
    // A first occurrence marks the option seen even when its value is missing or bad, so a later
    // repeat cannot supply it.
    if (is_window && !window_seen) {
      window_seen = true;
      if (value) parsed.window = parse_u32(*value);
    } else if (is_pid && !pid_seen) {
      pid_seen = true;
      if (value) parsed.pid = parse_i32(*value);
    }
  }
  return parsed;
}

}  // namespace tavro::capture_helper
