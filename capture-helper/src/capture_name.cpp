/*
 * Builds a capture's name by joining the application and title with a spaced en dash, then keeps
 * at most kMaxNameGraphemes grapheme clusters of it. cut_graphemes decodes with utf8proc, turns
 * each undecodable byte into U+FFFD, and re-encodes every kept code point.
 */
#include "capture_name.hpp"

#include <utf8proc.h>

namespace tavro::capture_helper {
namespace {

constexpr utf8proc_int32_t kReplacement = 0xFFFD;

void append_code_point(std::string& out, utf8proc_int32_t code_point) {
  // Four bytes is the longest UTF-8 encoding of one code point.
  utf8proc_uint8_t buffer[4];
  const auto length = utf8proc_encode_char(code_point, buffer);
  out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

}  // namespace

std::string cut_graphemes(std::string_view text, std::size_t limit) {
  std::string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  auto remaining = static_cast<utf8proc_ssize_t>(text.size());
  // -1 lets the first code point open a cluster without a break query; state carries utf8proc's
  // stateful break rules from pair to pair.
  utf8proc_int32_t previous = -1;
  utf8proc_int32_t state = 0;
  std::size_t clusters = 0;
  while (remaining > 0) {
    utf8proc_int32_t code_point = 0;
    auto length = utf8proc_iterate(bytes, remaining, &code_point);
    if (length < 0) {  // one invalid byte becomes one replacement character
      code_point = kReplacement;
      length = 1;
    }
    bytes += length;
    remaining -= length;
    if (previous < 0 || utf8proc_grapheme_break_stateful(previous, code_point, &state)) {
      // The limit is checked only where a cluster starts, so marks joined to the last kept cluster
      // stay: "e", U+0301, "x" with limit 1 gives "é", and limit 0 gives the empty text.
      if (clusters == limit) break;
      ++clusters;
    }
    append_code_point(out, code_point);
    previous = code_point;
  }
  return out;
}

std::string capture_name(std::string_view application, std::string_view title) {
  std::string joined(application);
  if (!application.empty() && !title.empty()) joined += " \u2013 ";
  joined += title;
  return cut_graphemes(joined, kMaxNameGraphemes);
}

}  // namespace tavro::capture_helper
