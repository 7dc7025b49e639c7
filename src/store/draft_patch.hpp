// A change of the draft as a page describes it: the page counts its text in UTF-16 code units,
// the store keeps UTF-8 bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavro::store {

// `remove` code units from code unit `at` on are replaced by `insert`.
struct DraftPatch {
  std::uint64_t at = 0;
  std::uint64_t remove = 0;
  std::string insert;
  bool operator==(const DraftPatch&) const = default;
};

// The byte offset `units` UTF-16 code units after byte `from` of the UTF-8 `text`; std::nullopt
// when that is past the end or inside a character (half of a surrogate pair included).
std::optional<std::size_t> utf8_offset_after(std::string_view text, std::size_t from,
                                             std::uint64_t units) noexcept;

// The bytes of `text` a patch replaces, as [first, last); std::nullopt when its range lies
// outside the text or splits a character.
struct ByteRange {
  std::size_t first = 0;
  std::size_t last = 0;
};
std::optional<ByteRange> patched_range(std::string_view text, const DraftPatch& patch) noexcept;

}  // namespace tavro::store
