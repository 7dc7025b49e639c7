/*
 * Decodes UTF-8 one scalar at a time and builds validation, counting, prefix sizing and
 * white-space trimming on that single decoder. decode_utf8_scalar moves the caller's offset only
 * on success, and each caller relies on that to stop, count or step back. It refuses truncated,
 * overlong, surrogate and out-of-range sequences, so every function here agrees on what is valid.
 */
#include "tavro/common/utf8.hpp"

namespace tavro {

// On failure `at` is left unchanged. E0 80 80 decodes to 0, which is below the 3-byte minimum of
// 0x800 and is refused. ED A0 80 gives 0xD800 and is refused as a surrogate.
std::optional<char32_t> decode_utf8_scalar(std::string_view text, std::size_t& at) noexcept {
  if (at >= text.size()) return std::nullopt;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  std::size_t length = 0;
  char32_t value = 0;
  char32_t min = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, min = 0x10000;
  } else {
    return std::nullopt;  // continuation byte, overlong 2-byte lead, or beyond U+10FFFF
  }
  // A sequence cut off by the end of the text fails before any continuation byte is read.
  if (text.size() - at < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(at + i);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    value = (value << 6) | (next & 0x3F);
  }
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return std::nullopt;
  }
  at += length;
  return value;
}

bool is_valid_utf8(std::string_view text) noexcept {
  // Runs of ASCII are the common case (AI replies, JSON); step over them a byte at a time and
  // decode only the rest.
  for (std::size_t at = 0; at < text.size();) {
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
    } else if (!decode_utf8_scalar(text, at)) {
      return false;
    }
  }
  return true;
}

// Empty text counts 0. Any invalid sequence makes the whole count nullopt.
std::optional<std::size_t> utf8_scalar_count(std::string_view text) noexcept {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); ++count) {
    if (!decode_utf8_scalar(text, at)) return std::nullopt;
  }
  return count;
}

// Returns a byte length that always ends on a scalar boundary and stops at the first invalid
// sequence. For 61 C3 A9, max_scalars 1 gives 1 and 2 gives 3.
std::size_t utf8_prefix_size(std::string_view text, std::size_t max_scalars) noexcept {
  std::size_t at = 0;
  for (std::size_t n = 0; n < max_scalars && at < text.size(); ++n) {
    if (!decode_utf8_scalar(text, at)) break;
  }
  return at;
}

// The characters of Unicode's White_Space property.
bool is_unicode_white_space(char32_t c) noexcept {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The result is a view into `text`, so it lives only as long as the text does. Invalid UTF-8 at
// either end stops trimming there.
std::string_view trim_white_space(std::string_view text) noexcept {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    auto c = decode_utf8_scalar(text, next);
    if (!c || !is_unicode_white_space(*c)) break;
    begin = next;
  }
  // From the back: step over the white space characters that end the text (all of them are
  // at most 3 bytes long).
  std::size_t end = text.size();
  while (end > begin) {
    bool trimmed = false;
    // Only a decode that ends exactly at `end` counts. For a text ending in E3 80 80 (U+3000),
    // lengths 1 and 2 start on continuation bytes and fail. Length 3 succeeds, and end moves back
    // 3.
    for (std::size_t length = 1; length <= 3 && length <= end - begin; ++length) {
      std::size_t at = end - length;
      auto c = decode_utf8_scalar(text, at);
      if (c && at == end && is_unicode_white_space(*c)) {
        end -= length;
        trimmed = true;
        break;
      }
    }
    if (!trimmed) break;
  }
  return text.substr(begin, end - begin);
}

}  // namespace tavro
