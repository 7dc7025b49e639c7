// Small text helpers for provider replies and request texts (UTF-8 in, UTF-8 out).
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "tavro/common/utf8.hpp"

namespace tavro::local_ai {

// ASCII letters lowered; other bytes unchanged (every phrase matched against is ASCII).
std::string ascii_lower(std::string_view text);

bool contains_any(std::string_view text, std::initializer_list<std::string_view> phrases);

// Removes Unicode White_Space characters at the front.
std::string_view trim_leading_white_space(std::string_view text);


// The first max_chars characters of a well-formed UTF-8 text.
inline std::string_view first_chars(std::string_view text, std::size_t max_chars) {
  return text.substr(0, utf8_prefix_size(text, max_chars));
}

// The bytes as UTF-8 text, each byte that does not start a well-formed sequence replaced by
// U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace tavro::local_ai
