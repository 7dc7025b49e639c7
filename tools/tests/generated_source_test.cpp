// Generated sources must hold file paths and names exactly, whatever bytes they contain.
#include <gtest/gtest.h>

#include "generated_source.hpp"

namespace tavro::tools {
namespace {

TEST(GeneratedSource, StringLiteralsKeepEveryByte) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/assets/index-4f2a.js", R"("/assets/index-4f2a.js")"},
      {"a\"b\\c", R"("a\042b\134c")"},
      {"?"
       "?=",
       R"("\077\077=")"},  // never a trigraph
      {std::string("\0"
                   "1",
                   2),
       R"("\0001")"},  // an octal escape never swallows a digit
      {"\xc3\xa4.txt", R"("\303\244.txt")"},
      {"", R"("")"},
  };
  for (const auto& [bytes, literal] : cases) EXPECT_EQ(cpp_string_literal(bytes), literal);
}

}  // namespace
}  // namespace tavro::tools
