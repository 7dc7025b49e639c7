#include "store/json_wellformed.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tavro::store {
namespace {

using namespace std::string_literals;

TEST(JsonWellFormed, FollowsTheGrammarExactly) {
  struct Case {
    std::string text;
    bool accepted;
  };
  const Case cases[] = {
      // one value of every kind, with JSON white space around it
      {"{}", true},
      {"[]", true},
      {" [1] ", true},
      {"\t\r\n{\"a\" : [true, false, null, -0.5e+3, \"x\"]}\n", true},
      {"\"text\"", true},
      {"0", true},
      {"-12.5E-7", true},
      {"1e400", true},        // the grammar has no range
      {"\"\\ud800\"", true},  // a lone surrogate escape is well formed
      {"\"\\u00e4\\n\\\"\\\\\\/\\b\\f\\r\\t\"", true},
      {"\"Grüße 🎓\"", true},
      {"[[], {}, [[{}]]]", true},
      // nothing, or not exactly one value
      {"", false},
      {"   ", false},
      {"{", false},
      {"[1] [2]", false},
      {"[1]x", false},
      {"1 2", false},
      // white space that JSON does not know
      {"\xEF\xBB\xBF{}", false},  // byte-order mark
      {"\f[]", false},
      {"[]\v", false},
      // numbers
      {"01", false},
      {"+1", false},
      {"1.", false},
      {".5", false},
      {"1e", false},
      {"-", false},
      {"NaN", false},
      {"Infinity", false},
      // literals, strings, separators
      {"tru", false},
      {"True", false},
      {"nul", false},
      {"'a'", false},
      {"\"a", false},
      {"\"a\nb\"", false},  // raw control character inside a string
      {"\"\\x41\"", false},
      {"\"\\u12G4\"", false},
      {"\"\\u12\"", false},
      {"\"\xC3\"", false},          // cut UTF-8 sequence
      {"\"\xED\xA0\x80\"", false},  // a surrogate written as UTF-8
      {"[1,]", false},
      {"[,1]", false},
      {"{\"a\":1,}", false},
      {"{\"a\"}", false},
      {"{a:1}", false},
      {"{1:1}", false},
      {"[1 2]", false},
      {"{\"a\":1 \"b\":2}", false},
      {"[}", false},
      {"{]", false},
      {"[\"a\":1]", false},
      {"\0"s, false},
      {"[1]\0"s, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_well_formed_json(c.text), c.accepted) << c.text;
  }
}

TEST(JsonWellFormed, AnyDepthIsCheckedWithoutRecursion) {
  constexpr std::size_t kDepth = 10'000;
  const std::string nested = std::string(kDepth, '[') + std::string(kDepth, ']');
  EXPECT_TRUE(is_well_formed_json(nested));
  EXPECT_FALSE(is_well_formed_json(nested + "]"));
  EXPECT_FALSE(is_well_formed_json(nested.substr(1)));

  std::string objects;
  for (std::size_t i = 0; i < kDepth; ++i) objects += "{\"k\":";
  objects += "1" + std::string(kDepth, '}');
  EXPECT_TRUE(is_well_formed_json(objects));

  // 64 MiB of "[": a draft-sized text that is nothing but openings is refused, not a crash.
  EXPECT_FALSE(is_well_formed_json(std::string(67'108'864, '[')));
}

}  // namespace
}  // namespace tavro::store
