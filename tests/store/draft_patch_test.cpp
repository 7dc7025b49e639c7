#include "store/draft_patch.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tavro::store {
namespace {

// Offsets count UTF-16 code units, as a page script counts its text: "ä" and "€" are one unit
// (two and three bytes), "😀" two units (four bytes).
TEST(DraftPatchOffsets, CountTheUnitsOfAPageScript) {
  const std::string text = "ab\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80zABCDEFGHIJ";  // ab ä € 😀 z…
  struct Case {
    std::uint64_t units;
    std::optional<std::size_t> bytes;
  } cases[] = {{0, 0},
               {2, 2},
               {3, 4},
               {4, 7},
               {5, std::nullopt},  // inside the pair
               {6, 11},
               {7, 12},
               {17, 22},
               {18, std::nullopt}};
  for (const auto& item : cases) {
    EXPECT_EQ(utf8_offset_after(text, 0, item.units), item.bytes) << item.units;
  }
  // From a later start, across the ASCII run read eight bytes at a time.
  EXPECT_EQ(utf8_offset_after(text, 12, 10), 22u);
  EXPECT_EQ(utf8_offset_after(text, 23, 0), std::nullopt);
}

TEST(DraftPatchOffsets, RangeOfAPatch) {
  const std::string text = "[\"\xC3\xA4\xC3\xA4\"]";  // ["ää"]
  const auto range = patched_range(text, DraftPatch{2, 2, "x"});
  ASSERT_TRUE(range);
  EXPECT_EQ(range->first, 2u);
  EXPECT_EQ(range->last, 6u);
  EXPECT_FALSE(patched_range(text, DraftPatch{6, 1, ""}));
  EXPECT_FALSE(patched_range(text, DraftPatch{5, 2, ""}));
  EXPECT_TRUE(patched_range(text, DraftPatch{6, 0, "x"}));  // appending at the end
}

}  // namespace
}  // namespace tavro::store
