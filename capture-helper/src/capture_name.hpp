// The name of a dropped-window capture: "<application> – <title>", cut to 240 user-perceived
// characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavro::capture_helper {

inline constexpr std::size_t kMaxNameGraphemes = 240;

// Each part only when not empty, joined by " – " (blank, en dash, blank); the empty text when
// neither is present. Bytes that are not UTF-8 become U+FFFD first.
std::string capture_name(std::string_view application, std::string_view title);

// The first `limit` grapheme clusters of UTF-8 text (invalid bytes become U+FFFD).
std::string cut_graphemes(std::string_view text, std::size_t limit);

}  // namespace tavro::capture_helper
