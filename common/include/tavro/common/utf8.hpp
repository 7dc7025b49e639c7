// UTF-8 checked without loss: a text is either well formed (shortest forms, no surrogates,
// nothing above U+10FFFF) or refused; nothing is ever replaced.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace tavro {

// The scalar value that starts at `at`, advancing `at` past it; nothing (and `at` unchanged)
// when the bytes there are not a well-formed sequence or `at` is at the end.
std::optional<char32_t> decode_utf8_scalar(std::string_view text, std::size_t& at) noexcept;

bool is_valid_utf8(std::string_view text) noexcept;

// Number of Unicode scalar values ("characters"), or nothing for ill-formed text.
std::optional<std::size_t> utf8_scalar_count(std::string_view text) noexcept;

// Byte length of the first `max_scalars` characters of well-formed `text` (all of it when it
// has fewer); never splits a character.
std::size_t utf8_prefix_size(std::string_view text, std::size_t max_scalars) noexcept;

// Unicode White_Space (ASCII blanks, U+0085, U+00A0, U+2000..U+200A, U+3000, ...).
bool is_unicode_white_space(char32_t c) noexcept;

// `text` without white space at either end; ill-formed bytes count as non-blank.
std::string_view trim_white_space(std::string_view text) noexcept;

}  // namespace tavro
