// Strict JSON for records that cross a program or file boundary.
//
// nlohmann's own DOM parser keeps the last of two equal keys and skips a leading byte-order
// mark, so records are parsed here through its SAX interface instead:
//
//   parse_json_strict(text)        one JSON value and nothing after it but white space; no
//                                  zero byte anywhere, no byte-order mark, no key twice in one
//                                  object, nesting at most `max_depth` deep. "-0" becomes the float
//                                  -0.0, so it never passes as an integer.
//   parse_json_strict_ordered      the same, keeping each object's member order.
//
// A record is then read from the value with RecordReader: exactly the declared fields, each
// at most once, in any order, or (unless refused) a JSON array of exactly as many values in
// the declared order. The getters remember the first failure and return a default after it;
// finish() reports it:
//
//   RecordReader r(value, "Descriptor", {"version", "port"});
//   Descriptor d{r.u8("version"), r.u16("port")};
//   if (auto done = r.finish(); !done) return done.error();
//
// Nested records and arrays go through value readers: any callable taking the JSON value and
// returning Result<T> (read_json_string, read_json_u16, array_of(read_tool_call), ...).
//
// Every failure is a NativeError with the code JSON_INVALID whose message is a short English
// text naming the record and field ("missing field `port` in struct Descriptor"). Callers turn
// it into their own code (or quote it in an argument error) before anything reaches a user;
// the texts never quote string contents, so no secret ends up in them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tavro/common/native_error.hpp"
#include "tavro/common/result.hpp"

namespace tavro {

namespace codes {
inline constexpr std::string_view kJsonInvalid = "JSON_INVALID";
}  // namespace codes

inline constexpr std::size_t kDefaultJsonMaxDepth = 128;

struct StrictJsonOptions {
  // Objects and arrays nested deeper than this are refused; a scalar has depth 0, "[]" 1.
  std::size_t max_depth = kDefaultJsonMaxDepth;
};

// Whether the text holds a raw zero byte. nlohmann's lexer stops at one as if the input ended
// there, so every reader that hands text to it refuses such text first.
bool contains_nul_byte(std::string_view text) noexcept;

// A JSON_INVALID error with the given text.
NativeError json_invalid(std::string text);

Result<nlohmann::json> parse_json_strict(std::string_view text, StrictJsonOptions options = {});
Result<nlohmann::ordered_json> parse_json_strict_ordered(std::string_view text,
                                                         StrictJsonOptions options = {});

// "a string", "null", "-1", "1.0", "an object": what a value is, for error texts. Numbers
// are shown; strings, arrays and objects only by kind.
std::string describe_json_value(const nlohmann::json& value);

// Whether the array/object nesting of a JSON text (strings skipped) goes deeper than
// max_depth: a linear pre-check for parsers that recurse once per level.
bool json_text_nests_deeper_than(std::string_view text, std::size_t max_depth) noexcept;

// Value readers: the value itself must have the type; integers must be written as integers
// (no fraction, no exponent) and fit the type; a negative never fits an unsigned type.
Result<std::string> read_json_string(const nlohmann::json& value);
Result<bool> read_json_bool(const nlohmann::json& value);
Result<std::uint8_t> read_json_u8(const nlohmann::json& value);
Result<std::uint16_t> read_json_u16(const nlohmann::json& value);
Result<std::uint32_t> read_json_u32(const nlohmann::json& value);
Result<std::uint64_t> read_json_u64(const nlohmann::json& value);
Result<std::int64_t> read_json_i64(const nlohmann::json& value);
Result<double> read_json_f64(const nlohmann::json& value);  // any JSON number
Result<nlohmann::json> read_json_any(const nlohmann::json& value);
Result<nlohmann::json> read_json_object(const nlohmann::json& value);  // any object, copied

namespace strict_json_detail {
template <class R>
struct ResultValue;
template <class T>
struct ResultValue<Result<T>> {
  using type = T;
};
template <class Reader>
using ReadType = typename ResultValue<
    std::remove_cvref_t<std::invoke_result_t<Reader&, const nlohmann::json&>>>::type;
}  // namespace strict_json_detail

// A value reader for a JSON array whose every element `element` reads.
template <class Reader>
auto array_of(Reader element) {
  using T = strict_json_detail::ReadType<Reader>;
  return [element = std::move(element)](const nlohmann::json& value) -> Result<std::vector<T>> {
    if (!value.is_array()) {
      return json_invalid("expected an array, found " + describe_json_value(value));
    }
    std::vector<T> items;
    items.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
      auto item = element(value[i]);
      if (!item) return json_invalid("element " + std::to_string(i) + ": " + item.error().message);
      items.push_back(std::move(item).value());
    }
    return items;
  };
}

class RecordReader {
 public:
  enum class Form { kObjectOrArray, kObjectOnly };

  // `record` names the record in error texts ("struct <record>"); `fields` are its member
  // names in declared order (the order of the array form). Unknown members, a wrong shape or
  // an array of the wrong length are recorded as the first failure at once. The reader points
  // into `value`, which must outlive it.
  RecordReader(const nlohmann::json& value, std::string_view record,
               std::initializer_list<std::string_view> fields, Form form = Form::kObjectOrArray);

  // Required members: absent is "missing field"; null is a type failure.
  std::string string(std::string_view field) { return required(field, read_json_string); }
  bool boolean(std::string_view field) { return required(field, read_json_bool); }
  std::uint8_t u8(std::string_view field) { return required(field, read_json_u8); }
  std::uint16_t u16(std::string_view field) { return required(field, read_json_u16); }
  std::uint32_t u32(std::string_view field) { return required(field, read_json_u32); }
  std::uint64_t u64(std::string_view field) { return required(field, read_json_u64); }
  std::int64_t i64(std::string_view field) { return required(field, read_json_i64); }
  double f64(std::string_view field) { return required(field, read_json_f64); }
  nlohmann::json value(std::string_view field) { return required(field, read_json_any); }

  // Optional members: absent and null both give nothing.
  std::optional<std::string> optional_string(std::string_view field) {
    return optional(field, read_json_string);
  }
  std::optional<nlohmann::json> optional_value(std::string_view field) {
    return optional(field, read_json_any);
  }

  template <class Reader>
  strict_json_detail::ReadType<Reader> required(std::string_view field, Reader&& read) {
    using T = strict_json_detail::ReadType<Reader>;
    const nlohmann::json* member = lookup(field);
    if (member == nullptr) {
      if (ok()) fail("missing field `" + std::string(field) + "` in struct " + record_);
      return T{};
    }
    return apply<T>(field, *member, read);
  }

  // Absent or null: nothing.
  template <class Reader>
  std::optional<strict_json_detail::ReadType<Reader>> optional(std::string_view field,
                                                               Reader&& read) {
    using T = strict_json_detail::ReadType<Reader>;
    const nlohmann::json* member = lookup(field);
    if (member == nullptr || member->is_null()) return std::nullopt;
    return apply<T>(field, *member, read);
  }

  // Absent: `fallback`; null is a type failure.
  template <class Reader>
  strict_json_detail::ReadType<Reader> defaulted(std::string_view field,
                                                 strict_json_detail::ReadType<Reader> fallback,
                                                 Reader&& read) {
    using T = strict_json_detail::ReadType<Reader>;
    const nlohmann::json* member = lookup(field);
    if (member == nullptr) return fallback;
    return apply<T>(field, *member, read);
  }

  // Whether the member is present (null counts as present).
  bool has(std::string_view field) { return lookup(field) != nullptr; }

  bool ok() const { return !error_.has_value(); }
  // The first failure, or success.
  Status finish() const;

 private:
  template <class T, class Reader>
  T apply(std::string_view field, const nlohmann::json& member, Reader& read) {
    if (!ok()) return T{};
    auto result = read(member);
    if (!result) {
      fail("field `" + std::string(field) + "` of struct " + record_ + ": " +
           result.error().message);
      return T{};
    }
    return std::move(result).value();
  }

  // The member's value, or null when it is absent or a failure is already recorded.
  const nlohmann::json* lookup(std::string_view field);
  void fail(std::string text);

  std::string record_;
  std::vector<std::string_view> fields_;
  std::vector<const nlohmann::json*> members_;  // by field index; null when absent
  std::optional<NativeError> error_;
};

// Parses `text` strictly and hands the value to `read` (any value reader).
template <class Reader>
auto parse_json_record(std::string_view text, Reader&& read, StrictJsonOptions options = {})
    -> Result<strict_json_detail::ReadType<Reader>> {
  auto value = parse_json_strict(text, options);
  if (!value) return std::move(value).error();
  return read(value.value());
}

}  // namespace tavro
