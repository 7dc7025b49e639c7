/*
 * Copies the text one scalar at a time, replacing invalid bytes and control characters, and counts
 * each output character against the 240 limit.
 */
#include "lib/diagnostics/log_field.hpp"

#include "tavro/common/utf8.hpp"

namespace tavro::diagnostics {

std::string sanitize_log_field(std::string_view text) {
  std::string out;
  out.reserve(text.size() < 1024 ? text.size() + 3 : 1024);
  std::size_t pos = 0;
  std::size_t chars = 0;
  while (pos < text.size()) {
    // The limit is checked before decoding, so exactly 240 characters get no ellipsis; only a
    // 241st adds it.
    if (chars == kLogFieldMaxChars) {
      out += "\u2026";
      return out;
    }
    const std::size_t start = pos;
    const auto ch = decode_utf8_scalar(text, pos);
    if (!ch) {
      out += "\uFFFD";  // keep the line valid UTF-8
      pos = start + 1;
    } else if (*ch < 0x20 || (*ch >= 0x7F && *ch <= 0x9F) || *ch == U'"') {
      out += ' ';
    } else {
      out.append(text.substr(start, pos - start));
    }
    ++chars;
  }
  return out;
}

}  // namespace tavro::diagnostics
