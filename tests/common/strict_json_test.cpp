/*
 * Tests the strict JSON layer over nlohmann::json, which has three parts. A parser refuses
 * anything beyond plain JSON. Typed readers accept a value only when it is written as the exact
 * type and fits it. RecordReader reads a record either as an object of named members or as an
 * array of them in declared order. Every refusal carries code kJsonInvalid and a message. Parse
 * errors give a byte position without quoting the input. Record errors are prefixed with the field
 * and struct path that led to them. The record tests run through a two-level Inner and Outer
 * family read with parse_json_record.
 */
#include "tavro/common/strict_json.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tavro {
namespace {

using ::testing::HasSubstr;

TEST(StrictJsonParse, RefusesWhatTheLenientParserLetsThrough) {
  struct Case {
    std::string text;
    std::string why;
  };
  // Each row pairs an input with a fragment its message must contain. Rows built with std::string
  // and an explicit length keep their embedded zero bytes, which a plain literal would cut off at
  // the first one.
  const Case cases[] = {
      {"{\"a\":1,\"a\":2}", "duplicate key"},
      {"{\"o\":{\"k\":true,\"k\":false}}", "duplicate key"},
      {"\xEF\xBB\xBF{}", "byte-order mark"},
      {"{} {}", "invalid JSON"},
      {"1 x", "invalid JSON"},
      {"", "invalid JSON"},
      {"   ", "invalid JSON"},
      {"{\"a\":1,}", "invalid JSON"},
      {"[1,2", "invalid JSON"},
      {"// c\n1", "invalid JSON"},
      {"NaN", "invalid JSON"},
      {"1e400", "out of range"},
      {"\"\\ud800\"", "invalid JSON"},
      {"\"\xC3\x28\"", "invalid JSON"},
      {"\"a\x01\"", "invalid JSON"},
      {std::string("\"a\0b\"", 5), "invalid JSON"},
      // A raw zero byte before, inside or after a value; the lexer would take it for the end.
      {std::string("\0[1]", 4), "zero byte"},
      {std::string("[1,\0 2]", 7), "zero byte"},
      {std::string("[1]\0x", 5), "zero byte"},
      {std::string("{\"a\":1}\0{\"a\":2}xx", 17), "zero byte"},
      {std::string("[1] \0", 5), "zero byte"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_json_strict(c.text);
    ASSERT_FALSE(parsed.ok()) << c.text;
    EXPECT_EQ(parsed.error().code, codes::kJsonInvalid);
    EXPECT_THAT(parsed.error().message, HasSubstr(c.why)) << c.text;
  }
}

TEST(StrictJsonParse, AcceptsPlainJsonWithSurroundingWhiteSpace) {
  auto parsed = parse_json_strict(" \t\r\n{\"b\":[1,-2,3.5,\"\xC3\xA4\\u00e4\"],\"a\":null} \n");
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  // parse_json_strict keeps objects with sorted keys, so a dumps before b. The escaped and the raw
  // form of the letter dump as the same text.
  EXPECT_EQ(parsed->dump(), R"({"a":null,"b":[1,-2,3.5,"ää"]})");
  // Equal keys in different objects are not duplicates.
  EXPECT_TRUE(parse_json_strict(R"([{"k":1},{"k":2},{"o":{"k":3}}])").ok());
}

TEST(StrictJsonParse, ErrorTextNeverQuotesTheInput) {
  // The missing colon is a syntax error right after a key, and that key must not appear in the
  // message.
  auto parsed = parse_json_strict(R"({"secret-token-value" 1})");
  ASSERT_FALSE(parsed.ok());
  EXPECT_THAT(parsed.error().message, ::testing::Not(HasSubstr("secret-token-value")));
  EXPECT_THAT(parsed.error().message, HasSubstr("at byte"));
}

TEST(StrictJsonParse, DepthLimitCountsContainers) {
  const std::string deep3 = "[[[1]]]";
  // Depth counts containers, not scalars. [[[1]]] is three deep, so a limit of 3 accepts it, a
  // limit of 2 refuses it, and a bare scalar passes even a limit of 0.
  EXPECT_TRUE(parse_json_strict(deep3, {.max_depth = 3}).ok());
  auto refused = parse_json_strict(deep3, {.max_depth = 2});
  ASSERT_FALSE(refused.ok());
  EXPECT_THAT(refused.error().message, HasSubstr("deeper than 2"));
  EXPECT_TRUE(parse_json_strict("7", {.max_depth = 0}).ok());

  // The default limit stops hostile nesting long before it costs anything.
  EXPECT_FALSE(parse_json_strict(std::string(100000, '[') + std::string(100000, ']')).ok());
  EXPECT_TRUE(parse_json_strict(std::string(kDefaultJsonMaxDepth, '[') +
                                std::string(kDefaultJsonMaxDepth, ']'))
                  .ok());
}

TEST(StrictJsonParse, OrderedFormKeepsMemberOrder) {
  // The ordered form dumps members in input order and still refuses duplicates, while the plain
  // form dumps them sorted.
  auto ordered = parse_json_strict_ordered(R"({"z":1,"a":{"y":2,"b":3}})");
  ASSERT_TRUE(ordered.ok());
  EXPECT_EQ(ordered->dump(), R"({"z":1,"a":{"y":2,"b":3}})");
  auto sorted = parse_json_strict(R"({"z":1,"a":{"y":2,"b":3}})");
  EXPECT_EQ(sorted->dump(), R"({"a":{"b":3,"y":2},"z":1})");
  EXPECT_FALSE(parse_json_strict_ordered(R"({"z":1,"z":1})").ok());
}

TEST(StrictJsonValues, IntegersMustBeWrittenAsIntegersAndFitTheType) {
  struct Case {
    const char* text;
    bool u8, u16, u32, u64, i64;
  };
  // The columns are u8, u16, u32, u64 and i64, and each bound is tested at its maximum and one
  // past it. Negatives fit only i64. -0, fractions and exponents are refused by every reader even
  // when the value is whole.
  const Case cases[] = {
      {"0", true, true, true, true, true},
      {"255", true, true, true, true, true},
      {"256", false, true, true, true, true},
      {"65535", false, true, true, true, true},
      {"65536", false, false, true, true, true},
      {"4294967295", false, false, true, true, true},
      {"4294967296", false, false, false, true, true},
      {"9223372036854775807", false, false, false, true, true},
      {"9223372036854775808", false, false, false, true, false},
      {"18446744073709551615", false, false, false, true, false},
      {"18446744073709551616", false, false, false, false, false},
      {"-1", false, false, false, false, true},
      {"-9223372036854775808", false, false, false, false, true},
      {"-9223372036854775809", false, false, false, false, false},
      {"-0", false, false, false, false, false},
      {"1.0", false, false, false, false, false},
      {"1e0", false, false, false, false, false},
      {"1E2", false, false, false, false, false},
      {"\"1\"", false, false, false, false, false},
      {"true", false, false, false, false, false},
      {"null", false, false, false, false, false},
  };
  for (const auto& c : cases) {
    auto value = parse_json_strict(c.text);
    ASSERT_TRUE(value.ok()) << c.text;
    EXPECT_EQ(read_json_u8(*value).ok(), c.u8) << c.text;
    EXPECT_EQ(read_json_u16(*value).ok(), c.u16) << c.text;
    EXPECT_EQ(read_json_u32(*value).ok(), c.u32) << c.text;
    EXPECT_EQ(read_json_u64(*value).ok(), c.u64) << c.text;
    EXPECT_EQ(read_json_i64(*value).ok(), c.i64) << c.text;
  }
  EXPECT_EQ(*read_json_u64(*parse_json_strict("18446744073709551615")), UINT64_MAX);
  EXPECT_EQ(*read_json_i64(*parse_json_strict("-9223372036854775808")), INT64_MIN);
  // Values built in code store small integers signed; they read the same.
  EXPECT_EQ(*read_json_u16(nlohmann::json(8080)), 8080);
  EXPECT_FALSE(read_json_u16(nlohmann::json(-1)).ok());
}

TEST(StrictJsonValues, OtherTypesAndTheirErrorTexts) {
  EXPECT_EQ(*read_json_f64(*parse_json_strict("2")), 2.0);
  EXPECT_EQ(*read_json_f64(*parse_json_strict("-0.5e1")), -5.0);
  EXPECT_FALSE(read_json_f64(nlohmann::json("1")).ok());
  EXPECT_EQ(*read_json_string(nlohmann::json("x")), "x");
  EXPECT_FALSE(read_json_bool(nlohmann::json(1)).ok());
  EXPECT_FALSE(read_json_object(nlohmann::json::array()).ok());

  // The message names the value as the parser stored it. 1.0 and -0 both arrive as floating point,
  // which is why -0 is shown as -0.0.
  EXPECT_EQ(read_json_u8(*parse_json_strict("1.0")).error().message,
            "expected an unsigned 8-bit integer, found 1.0");
  EXPECT_EQ(read_json_u8(*parse_json_strict("-0")).error().message,
            "expected an unsigned 8-bit integer, found -0.0");
  EXPECT_EQ(read_json_string(nlohmann::json(nullptr)).error().message,
            "expected a string, found null");
  // A string is named only by its type, so its contents never reach the message.
  EXPECT_EQ(read_json_bool(nlohmann::json("secret")).error().message,
            "expected a boolean, found a string");
}

// A small record family shaped like the ones that cross program boundaries.
struct Inner {
  std::string name;
  std::uint16_t port = 0;
};

Result<Inner> read_inner(const nlohmann::json& value) {
  RecordReader r(value, "Inner", {"name", "port"});
  // The braced initializer evaluates its elements left to right, so name is read before port, and
  // a failure in name is the one kept.
  Inner inner{r.string("name"), r.u16("port")};
  // finish returns the first failure recorded by any earlier read. The default values read up to
  // then are thrown away.
  if (auto done = r.finish(); !done) return std::move(done).error();
  return inner;
}

struct Outer {
  std::string id;
  std::uint64_t sent_at = 0;
  Inner inner;
  std::optional<std::vector<Inner>> more;
  std::string note;
};

Result<Outer> read_outer(const nlohmann::json& value) {
  // The declared list fixes both the allowed object keys and the element order of the array form.
  RecordReader r(value, "Outer", {"id", "sent_at", "inner", "more", "note"});
  Outer outer;
  outer.id = r.string("id");
  outer.sent_at = r.u64("sent_at");
  // required, optional and defaulted pass the member to a reader function and prefix any failure
  // with the field and struct names. array_of applies read_inner to each element and adds that
  // element's index.
  outer.inner = r.required("inner", read_inner);
  outer.more = r.optional("more", array_of(read_inner));
  // defaulted gives the empty string only when note is absent. A null note is a type error, unlike
  // the null that optional accepts.
  outer.note = r.defaulted("note", std::string(), read_json_string);
  if (auto done = r.finish(); !done) return std::move(done).error();
  return outer;
}

TEST(RecordReader, ReadsObjectsInAnyOrderAndTheArrayForm) {
  auto a = parse_json_record(
      R"({"note":"n","inner":{"port":80,"name":"x"},"sent_at":5,"id":"i","more":[["y",1]]})",
      read_outer);
  ASSERT_TRUE(a.ok()) << a.error().message;
  EXPECT_EQ(a->id, "i");
  EXPECT_EQ(a->sent_at, 5u);
  EXPECT_EQ(a->inner.name, "x");
  EXPECT_EQ(a->inner.port, 80);
  ASSERT_TRUE(a->more.has_value());
  ASSERT_EQ(a->more->size(), 1u);
  EXPECT_EQ((*a->more)[0].name, "y");
  EXPECT_EQ(a->note, "n");

  // The array form gives the members by position in declared order: id, sent_at, inner, more,
  // note. Null in the fourth slot leaves more empty.
  auto b = parse_json_record(R"(["i",5,["x",80],null,"n"])", read_outer);
  ASSERT_TRUE(b.ok()) << b.error().message;
  EXPECT_FALSE(b->more.has_value());
  EXPECT_EQ(b->inner.port, 80);

  // Optional members may be absent or null; a defaulted one only absent.
  auto c = parse_json_record(R"({"id":"i","sent_at":0,"inner":{"name":"","port":0}})", read_outer);
  ASSERT_TRUE(c.ok()) << c.error().message;
  EXPECT_FALSE(c->more.has_value());
  EXPECT_EQ(c->note, "");
}

TEST(RecordReader, RefusesAWrongRecordAsAWholeWithAClearText) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Messages nest from the outside in. An Inner failure under inner gets both field prefixes, and
  // one inside more also gets its zero-based element index. An array of the wrong length names
  // both lengths, and a value that is neither an object nor an array is refused by its type.
  const Case cases[] = {
      {R"({"id":"i","sent_at":1,"inner":{"name":"x","port":1},"extra":1})",
       "unknown field `extra` in struct Outer, expected one of `id`, `sent_at`, `inner`, `more`, "
       "`note`"},
      {R"({"id":"i","inner":{"name":"x","port":1}})", "missing field `sent_at` in struct Outer"},
      {R"({"id":"i","sent_at":-1,"inner":{"name":"x","port":1}})",
       "field `sent_at` of struct Outer: expected an unsigned 64-bit integer, found -1"},
      {R"({"id":"i","sent_at":1,"inner":{"name":"x","port":70000}})",
       "field `inner` of struct Outer: field `port` of struct Inner: expected an unsigned 16-bit "
       "integer, found 70000"},
      {R"({"id":"i","sent_at":1,"inner":{"name":"x"}})",
       "field `inner` of struct Outer: missing field `port` in struct Inner"},
      {R"({"id":null,"sent_at":1,"inner":["x",1]})",
       "field `id` of struct Outer: expected a string, found null"},
      {R"({"id":"i","sent_at":1,"inner":["x",1],"note":null})",
       "field `note` of struct Outer: expected a string, found null"},
      {R"({"id":"i","sent_at":1,"inner":["x",1],"more":[["x",1],{"name":"y"}]})",
       "field `more` of struct Outer: element 1: missing field `port` in struct Inner"},
      {R"({"id":"i","sent_at":1,"inner":["x",1],"more":{}})",
       "field `more` of struct Outer: expected an array, found an object"},
      {R"(["i",1,["x",1],null])", "invalid length 4, expected struct Outer with 5 elements"},
      {R"(["i",1,["x",1],null,"n","extra"])",
       "invalid length 6, expected struct Outer with 5 elements"},
      {R"("text")", "invalid type: expected struct Outer (an object or an array), found a string"},
  };
  for (const auto& c : cases) {
    auto read = parse_json_record(c.text, read_outer);
    ASSERT_FALSE(read.ok()) << c.text;
    EXPECT_EQ(read.error().code, codes::kJsonInvalid);
    EXPECT_EQ(read.error().message, c.message) << c.text;
  }
}

TEST(RecordReader, ObjectOnlyFormAndFirstFailureWins) {
  auto array = *parse_json_strict(R"(["x",1])");
  // kObjectOnly refuses the array form: reads return defaults, and finish reports the wrong type.
  RecordReader only(array, "Inner", {"name", "port"}, RecordReader::Form::kObjectOnly);
  EXPECT_EQ(only.string("name"), "");
  EXPECT_EQ(only.finish().error().message,
            "invalid type: expected struct Inner (an object), found an array");

  auto object = *parse_json_strict(R"({"name":1,"port":"p"})");
  RecordReader r(object, "Inner", {"name", "port"});
  EXPECT_EQ(r.string("name"), "");
  EXPECT_EQ(r.u16("port"), 0);  // read after the failure: default, failure unchanged
  // ok is already false after the first bad read, before finish is called.
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.finish().error().message, "field `name` of struct Inner: expected a string, found 1");

  // Asking for a member the record does not declare is a programming fault, reported as such.
  auto good = *parse_json_strict(R"({"name":"n","port":1})");
  RecordReader typo(good, "Inner", {"name", "port"});
  (void)typo.string("nmae");
  EXPECT_THAT(typo.finish().error().message, HasSubstr("not declared"));
}

TEST(RecordReader, AnyValueMembersAndPresence) {
  auto value = *parse_json_strict(R"({"params":{"b":1,"a":[true]},"extra":null})");
  RecordReader r(value, "Tool", {"params", "extra", "absent"});
  // value returns the member as parsed, with its keys sorted.
  EXPECT_EQ(r.value("params").dump(), R"({"a":[true],"b":1})");
  EXPECT_TRUE(r.has("extra"));
  // has is true for a member that is present as null, while optional_value treats that null as no
  // value. A declared member missing from the object is neither present nor an error.
  EXPECT_FALSE(r.optional_value("extra").has_value());
  EXPECT_FALSE(r.has("absent"));
  EXPECT_FALSE(r.optional_string("absent").has_value());
  EXPECT_TRUE(r.finish().ok());
}

}  // namespace
}  // namespace tavro
