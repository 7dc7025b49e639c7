/*
 * Byte-level helpers for reply and request text: ASCII lowering, a search for any of several
 * phrases, trimming white space from the front, and turning malformed UTF-8 into U+FFFD.
 */
#include "local_ai/text_util.hpp"

namespace tavro::local_ai {

std::string ascii_lower(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

bool contains_any(std::string_view text, std::initializer_list<std::string_view> phrases) {
  for (std::string_view phrase : phrases) {
    if (text.find(phrase) != std::string_view::npos) return true;
  }
  return false;
}

std::string_view trim_leading_white_space(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t next = at;
    // decode_utf8_scalar moves next past one scalar, so a malformed sequence ends the trimming and
    // stays in the result.
    const std::optional<char32_t> c = decode_utf8_scalar(text, next);
    if (!c || !is_unicode_white_space(*c)) break;
    at = next;
  }
  return text.substr(at);
}

std::string lossy_utf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t start = at;
    // A well-formed scalar is copied byte for byte from the input.
    if (decode_utf8_scalar(bytes, at)) {
      text.append(bytes.substr(start, at - start));
    } else {
      text += "\xEF\xBF\xBD";
      // at is reset from start whatever the failed decode did to it. Each failing byte gives one
      // U+FFFD, and decoding goes on at the next byte.
      at = start + 1;
    }
  }
  return text;
}

}  // namespace tavro::local_ai
