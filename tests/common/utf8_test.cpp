/*
 * Checks the UTF-8 helpers: strict validation, counting and cutting in whole scalar values, and
 * trimming Unicode white space at both ends. The counting helper returns no value for ill-formed
 * input, while the trimmer keeps ill-formed bytes untouched. A caller that needs valid text
 * therefore has to check validity itself before trimming.
 */
#include "tavro/common/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tavro {
namespace {

// Valid cases cover every encoded length up to U+10FFFF and the values just outside the surrogate
// range; invalid ones cover truncation, overlong forms, surrogates, values above U+10FFFF and
// bytes that never start a sequence.
TEST(Utf8, ValidationRefusesEveryIllFormedSequence) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain ascii", true},
      {std::string("nul\0inside", 10), true},
      {"\xC3\xA4\xC3\xB6\xC3\xBC", true},  // äöü
      {"\xE2\x82\xAC", true},              // €
      {"\xF0\x9F\x98\x80", true},          // emoji, 4 bytes
      {"\xF4\x8F\xBF\xBF", true},          // U+10FFFF
      {"\xED\x9F\xBF", true},              // U+D7FF
      {"\xEE\x80\x80", true},              // U+E000
      {"\x80", false},                     // lone continuation
      {"\xC3", false},                     // truncated
      {"\xE2\x82", false},                 //
      {"\xC3\x28", false},                 // bad continuation
      {"\xC0\x80", false},                 // overlong NUL
      {"\xC1\xBF", false},                 // overlong
      {"\xE0\x80\xAF", false},             // overlong slash
      {"\xF0\x80\x80\xAF", false},         //
      {"\xED\xA0\x80", false},             // surrogate U+D800
      {"\xED\xBF\xBF", false},             // surrogate U+DFFF
      {"\xF4\x90\x80\x80", false},         // U+110000
      {"\xF5\x80\x80\x80", false},         //
      {"\xFF", false},                     //
      {"ok\xC3\xA4\x80", false},           // stray byte after a good character
  };
  for (const auto& c : cases) {
    // PrintToString shows the bytes escaped, so a failing case with non-printable input stays
    // readable.
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
  }
}

// utf8_prefix_size takes a count of characters and returns a byte length that never splits a
// character.
TEST(Utf8, CountsAndCutsWholeCharacters) {
  // 240 characters of four bytes each: 960 bytes, still 240 characters.
  std::string emoji;
  for (int i = 0; i < 240; ++i) emoji += "\xF0\x9F\x98\x80";
  EXPECT_EQ(utf8_scalar_count(emoji), 240u);
  EXPECT_EQ(utf8_scalar_count(emoji + "a"), 241u);
  // A truncated final sequence gives no count at all instead of a partial one.
  EXPECT_FALSE(utf8_scalar_count("a\xC3").has_value());

  EXPECT_EQ(utf8_prefix_size("a\xC3\xA4\xE2\x82\xAC"
                             "b",
                             0),
            0u);
  EXPECT_EQ(utf8_prefix_size("a\xC3\xA4\xE2\x82\xAC"
                             "b",
                             2),
            3u);
  // The first three characters are 'a' (1 byte), 'ä' (2) and '€' (3): 1 + 2 + 3 = 6 bytes.
  EXPECT_EQ(utf8_prefix_size("a\xC3\xA4\xE2\x82\xAC"
                             "b",
                             3),
            6u);
  // A count beyond the text gives the whole size, 7 bytes.
  EXPECT_EQ(utf8_prefix_size("a\xC3\xA4\xE2\x82\xAC"
                             "b",
                             99),
            7u);
  // 239 four-byte characters are 239 × 4 = 956 bytes.
  EXPECT_EQ(utf8_prefix_size(emoji, 239), 956u);
}

// U+0085, the no-break space, the ideographic space and the line separator count as white space,
// but the zero-width space does not.
TEST(Utf8, TrimsUnicodeWhiteSpaceAtBothEnds) {
  struct Case {
    std::string text;
    std::string trimmed;
  };
  const Case cases[] = {
      {"", ""},
      {" \t\r\n", ""},
      {"  de  ", "de"},
      {"\xC2\xA0"
       "de\xE3\x80\x80",
       "de"},  // no-break space, ideographic space
      {"\xC2\x85"
       "de\xE2\x80\xA8",
       "de"},  // U+0085, line separator
      {"d e", "d e"},
      {"\xE2\x80\x8B"
       "de",
       "\xE2\x80\x8B"
       "de"},  // zero-width space is not white space
      {"de\xC3\xA4", "de\xC3\xA4"},
      {"\xC3 ", "\xC3"},  // ill-formed bytes are kept
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim_white_space(c.text), c.trimmed) << testing::PrintToString(c.text);
  }
}

}  // namespace
}  // namespace tavro
