#include "store/draft_patch.hpp"

#include <cstring>

namespace tavro::store {

std::optional<std::size_t> utf8_offset_after(std::string_view text, std::size_t from,
                                             std::uint64_t units) noexcept {
  const std::size_t size = text.size();
  std::size_t at = from;
  if (at > size) return std::nullopt;
  while (units > 0) {
    // Eight ASCII bytes at a time: a stored workspace is mostly ASCII (base64 and markup).
    while (units >= 8 && size - at >= 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, text.data() + at, 8);
      if ((word & 0x8080808080808080ULL) != 0) break;
      at += 8;
      units -= 8;
    }
    if (units == 0) break;
    if (at >= size) return std::nullopt;
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    // A character of four bytes is two code units in the page's text.
    const std::uint64_t width = length == 4 ? 2 : 1;
    if (width > units || length > size - at) return std::nullopt;
    at += length;
    units -= width;
  }
  return at;
}

std::optional<ByteRange> patched_range(std::string_view text, const DraftPatch& patch) noexcept {
  const auto first = utf8_offset_after(text, 0, patch.at);
  if (!first) return std::nullopt;
  const auto last = utf8_offset_after(text, *first, patch.remove);
  if (!last) return std::nullopt;
  return ByteRange{*first, *last};
}

}  // namespace tavro::store
