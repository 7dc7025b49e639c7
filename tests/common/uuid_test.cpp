/*
 * Checks UUID parsing from the hyphenated, simple, braced and URN forms, and the lower-case text
 * hyphenated() renders. It also checks that random version 4 texts are well formed and distinct,
 * and that fill_random fills a large buffer to its end. Parsed values are compared by rendering
 * them again, so parsing and printing are tested together.
 */
#include "tavro/common/uuid.hpp"

#include <gtest/gtest.h>

#include <set>

#include "tavro/common/random.hpp"

namespace tavro {
namespace {

constexpr std::string_view kCanonical = "0123abcd-89ab-4def-8123-456789abcdef";

// Upper and lower case hex digits are accepted in every form, and rendering always gives lower
// case, matching kCanonical.
TEST(Uuid, ReadsTheFourStandardFormsInEitherCase) {
  const char* forms[] = {
      "0123abcd-89ab-4def-8123-456789abcdef",
      "0123ABCD-89AB-4DEF-8123-456789ABCDEF",
      "0123abcd89ab4def8123456789abcdef",
      "{0123abcd-89ab-4def-8123-456789abcdef}",
      "urn:uuid:0123abcd-89AB-4def-8123-456789abcdef",
  };
  for (const char* text : forms) {
    auto uuid = parse_uuid(text);
    ASSERT_TRUE(uuid.has_value()) << text;
    EXPECT_EQ(uuid->hyphenated(), kCanonical) << text;
  }
  // Any version and variant.
  EXPECT_TRUE(parse_uuid("00000000-0000-0000-0000-000000000000").has_value());
  EXPECT_TRUE(parse_uuid("ffffffff-ffff-ffff-ffff-ffffffffffff").has_value());
}

// The URN prefix must be lower case and followed by the hyphenated form only, braces may wrap only
// the hyphenated form, and blanks or a leading sign are refused.
TEST(Uuid, RefusesEverythingElse) {
  const char* refused[] = {
      "",
      "0123abcd-89ab-4def-8123-456789abcde",     // one digit short
      "0123abcd-89ab-4def-8123-456789abcdef0",   // one digit long
      "0123abcd89ab-4def-8123-456789abcdef-",    // hyphen moved
      "0123abcd-89ab-4def-8123_456789abcdef",    // not a hyphen
      "0123abcg-89ab-4def-8123-456789abcdef",    // not hexadecimal
      "0123abcd-89ab-4def-8123-456789abcde ",    // trailing blank
      " 0123abcd89ab4def8123456789abcdef",       //
      "{0123abcd-89ab-4def-8123-456789abcdef",   // brace missing
      "(0123abcd-89ab-4def-8123-456789abcdef)",  //
      "{0123abcd89ab4def8123456789abcdef}",      // braces around the simple form
      "URN:UUID:0123abcd-89ab-4def-8123-456789abcdef",
      "urn:uuid:0123abcd89ab4def8123456789abcdef",
      "urn:uuid:{0123abcd-89ab-4def-8123-456789abcdef}",
      "+123abcd-89ab-4def-8123-456789abcdef",
  };
  for (const char* text : refused) EXPECT_FALSE(parse_uuid(text).has_value()) << text;
}

TEST(Uuid, NewVersionFourTextsAreLowerCaseHyphenatedAndDistinct) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    auto text = new_uuid_v4_text();
    ASSERT_TRUE(text.has_value());
    ASSERT_EQ(text->size(), 36u);
    // Index 14 is the first digit of the third group, which holds the version.
    EXPECT_EQ((*text)[14], '4') << *text;  // version
    // Index 19 opens the fourth group, whose top two bits are the variant, so its digit is 8, 9, a
    // or b.
    EXPECT_NE(std::string_view("89ab").find((*text)[19]), std::string_view::npos) << *text;
    EXPECT_EQ(text->find_first_not_of("0123456789abcdef-"), std::string::npos) << *text;
    EXPECT_EQ(parse_uuid(*text)->hyphenated(), *text);
    seen.insert(*text);
  }
  // All 64 texts must differ; a repeat shrinks the set and fails this check.
  EXPECT_EQ(seen.size(), 64u);
}

// Samples 64 bytes at each 256-byte step and at the end; random output is very unlikely to give 64
// zero bytes in a row, while an unfilled region would stay zero.
TEST(Random, FillsBuffersBeyondTheKernelsPerCallLimit) {
  // 1000 bytes need four kernel calls; a tail left unfilled would stay all zero.
  std::vector<std::uint8_t> buffer(1000, 0);
  ASSERT_TRUE(fill_random(buffer));
  // 936 + 64 = 1000, so the last window ends exactly at the buffer's end.
  for (std::size_t start : {0u, 256u, 512u, 768u, 936u}) {
    bool any = false;
    for (std::size_t i = start; i < start + 64; ++i) any = any || buffer[i] != 0;
    EXPECT_TRUE(any) << "bytes from " << start;
  }
  // An empty span still counts as filled.
  EXPECT_TRUE(fill_random(std::span<std::uint8_t>()));
}

}  // namespace
}  // namespace tavro
