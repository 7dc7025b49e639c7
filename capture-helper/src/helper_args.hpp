// The helper's command line: "--window <u32>" selects the dropped-window mode, "--pid <i32>"
// optionally names the process that must own that window.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tavro::capture_helper {

struct HelperArgs {
  std::optional<std::uint32_t> window;  // none: picker mode
  std::optional<std::int32_t> pid;      // none: no owner check
};

// The first occurrence of each option counts; an option without a value, or with a value that
// does not parse, counts as absent. Numbers are decimal and may carry a leading "+" (and the
// pid a "-"). Everything else on the line is ignored.
HelperArgs parse_helper_args(std::span<const std::string_view> args);

// Decimal number of the type's range with an optional sign; nothing on any other text.
std::optional<std::uint32_t> parse_u32(std::string_view text);
std::optional<std::int32_t> parse_i32(std::string_view text);

}  // namespace tavro::capture_helper
