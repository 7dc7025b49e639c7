/*
 * Parses JSON text into nlohmann values under stricter rules than the library's own parser, and
 * turns JSON values into checked C++ values with uniform error text. parse_strict first rejects
 * zero bytes and a leading byte-order mark. It then drives a SAX parse whose StrictDomBuilder
 * builds the tree, refusing duplicate keys, binary values and nesting past a limit. The
 * read_json_* functions and RecordReader check one value or one struct against an expected shape,
 * and every refusal becomes a json_invalid error carrying codes::kJsonInvalid.
 * json_text_nests_deeper_than scans raw text for bracket depth without parsing it.
 */
#include "tavro/common/strict_json.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace tavro {
namespace {

// Builds the DOM from SAX events, refusing what nlohmann's DOM parser lets through.
template <class Json>
class StrictDomBuilder : public nlohmann::json_sax<Json> {
 public:
  using typename nlohmann::json_sax<Json>::number_integer_t;
  using typename nlohmann::json_sax<Json>::number_unsigned_t;
  using typename nlohmann::json_sax<Json>::number_float_t;
  using typename nlohmann::json_sax<Json>::string_t;
  using typename nlohmann::json_sax<Json>::binary_t;

  // The builder writes the result through the reference in place(), so `root` must outlive the
  // parse.
  StrictDomBuilder(Json& root, std::size_t max_depth) : root_(root), max_depth_(max_depth) {}

  bool null() override { return add(Json(nullptr)); }
  bool boolean(bool value) override { return add(Json(value)); }
  bool number_integer(number_integer_t value) override {
    // Non-negative integers arrive as unsigned; a signed zero can only have been written "-0",
    // which is the float -0.0 and must not pass as an integer.
    if (value == 0) return add(Json(-0.0));
    return add(Json(value));
  }
  bool number_unsigned(number_unsigned_t value) override { return add(Json(value)); }
  bool number_float(number_float_t value, const string_t& /*raw*/) override {
    return add(Json(value));
  }
  bool string(string_t& value) override { return add(Json(std::move(value))); }
  bool binary(binary_t& /*value*/) override { return refuse("binary values are not JSON"); }

  // Each object gets its own key set, pushed only after open() succeeds, so keys_ holds exactly
  // one set per open object; end_object pops both.
  bool start_object(std::size_t /*size*/) override {
    if (!open(Json::object())) return false;
    keys_.emplace_back();
    return true;
  }
  // Example: for {"a":1,"a":2}, the second insert of "a" fails, so the callback returns false and
  // the parse stops with the duplicate-key message.
  bool key(string_t& name) override {
    auto& seen = keys_.back();
    if (!seen.insert(name).second) return refuse("duplicate key `" + name + "` in an object");
    pending_key_ = std::move(name);
    return true;
  }
  // No pairing check is made here; this relies on the parser sending an end only for a container
  // whose start it reported.
  bool end_object() override {
    keys_.pop_back();
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t /*size*/) override { return open(Json::array()); }
  bool end_array() override {
    stack_.pop_back();
    return true;
  }

  // Example: for an exception text ending in " - unexpected end of input; last read: '[1,'", the
  // reason kept is "unexpected end of input". A text without " - " keeps "syntax error" unless it
  // mentions a number overflow.
  bool parse_error(std::size_t position, const std::string& /*last_token*/,
                   const nlohmann::detail::exception& error) override {
    // Keep nlohmann's reason but never the input it quotes.
    std::string reason = "syntax error";
    const std::string what = error.what();
    if (auto dash = what.find(" - "); dash != std::string::npos) {
      auto end = what.find("; last read", dash);
      reason = what.substr(dash + 3, end == std::string::npos ? std::string::npos : end - dash - 3);
    } else if (what.find("number overflow") != std::string::npos) {
      reason = "number out of range";
    }
    error_ = "invalid JSON at byte " + std::to_string(position) + ": " + reason;
    return false;
  }

  // Empty when sax_parse failed without any callback setting a message; parse_strict then falls
  // back to "invalid JSON".
  const std::string& error() const { return error_; }

 private:
  bool refuse(std::string text) {
    error_ = std::move(text);
    return false;
  }

  // Places a value where the parser is: the root, the next array element or the member whose
  // key came last. Returns where it was put.
  Json* place(Json&& value) {
    // The first value arrives with no open container and becomes the whole document.
    if (stack_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& parent = *stack_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    // pending_key_ was set by key() just before this value's event; moving it out leaves it empty
    // until the next key arrives.
    auto [it, inserted] = parent.emplace(std::move(pending_key_), std::move(value));
    return &it.value();
  }

  bool add(Json&& value) {
    place(std::move(value));
    return true;
  }

  // With max_depth 2, "[[1]]" passes, but the third '[' of "[[[1]]]" finds two containers already
  // on stack_ and is refused.
  bool open(Json&& container) {
    if (stack_.size() >= max_depth_) {
      return refuse("JSON nested deeper than " + std::to_string(max_depth_) + " levels");
    }
    stack_.push_back(place(std::move(container)));
    return true;
  }

  Json& root_;
  std::size_t max_depth_;
  // Holds only the chain of open containers, outermost first. A container gains children only
  // while it is on top, so a push_back into it never moves a container that is still on the stack,
  // and these pointers stay valid.
  std::vector<Json*> stack_;
  std::vector<std::unordered_set<std::string>> keys_;
  std::string pending_key_;
  std::string error_;
};

// sax_parse with strict=true also refuses content after the first value, and comments are not
// skipped. So "[1] [2]" and "[1] // x" both fail.
template <class Json>
Result<Json> parse_strict(std::string_view text, StrictJsonOptions options) {
  // nlohmann's lexer takes a zero byte for the end of the input, so "[1]<NUL>x" would pass as
  // "[1]". A raw zero byte is never valid anywhere in a JSON text.
  if (contains_nul_byte(text)) return json_invalid("invalid JSON: a zero byte is not allowed");
  // These three bytes are the UTF-8 byte-order mark; the check needs at least three bytes of
  // input.
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
      static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF) {
    return json_invalid("invalid JSON: a byte-order mark is not allowed");
  }
  Json root;
  StrictDomBuilder<Json> builder(root, options.max_depth);
  const bool parsed = Json::sax_parse(text.begin(), text.end(), &builder,
                                      nlohmann::detail::input_format_t::json, /*strict=*/true,
                                      /*ignore_comments=*/false);
  if (!parsed) {
    return json_invalid(builder.error().empty() ? "invalid JSON" : builder.error());
  }
  return root;
}

// A value can be stored as unsigned or as signed, so both kinds are range-checked. Examples for
// uint8_t: 300 arrives unsigned and exceeds 255; -1 is signed storage and fails n < 0. A float
// such as 1.0 falls through to refuse.
template <class Int>
Result<Int> read_integer(const nlohmann::json& value, const char* kind) {
  auto refuse = [&] {
    return json_invalid(std::string("expected ") + kind + ", found " + describe_json_value(value));
  };
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) return refuse();
    return static_cast<Int>(n);
  }
  if (value.is_number_integer()) {  // signed storage: built in code, or a negative number
    const auto n = value.get<std::int64_t>();
    if constexpr (std::is_unsigned_v<Int>) {
      if (n < 0 || static_cast<std::uint64_t>(n) > std::numeric_limits<Int>::max()) {
        return refuse();
      }
    } else {
      if (n < std::numeric_limits<Int>::min() || n > std::numeric_limits<Int>::max()) {
        return refuse();
      }
    }
    return static_cast<Int>(n);
  }
  return refuse();
}

}  // namespace

bool contains_nul_byte(std::string_view text) noexcept {
  return text.find('\0') != std::string_view::npos;
}

NativeError json_invalid(std::string text) {
  return NativeError{codes::kJsonInvalid, std::move(text)};
}

Result<nlohmann::json> parse_json_strict(std::string_view text, StrictJsonOptions options) {
  return parse_strict<nlohmann::json>(text, options);
}

Result<nlohmann::ordered_json> parse_json_strict_ordered(std::string_view text,
                                                         StrictJsonOptions options) {
  return parse_strict<nlohmann::ordered_json>(text, options);
}

// Strings are named only by their type, so their text is not copied into error messages; numbers
// are shown through dump().
std::string describe_json_value(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return value.get<bool>() ? "true" : "false";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      return value.dump();
    case nlohmann::json::value_t::string:
      return "a string";
    case nlohmann::json::value_t::array:
      return "an array";
    case nlohmann::json::value_t::object:
      return "an object";
    case nlohmann::json::value_t::binary:
      return "binary data";
    case nlohmann::json::value_t::discarded:
      break;
  }
  return "an invalid value";
}

Result<std::string> read_json_string(const nlohmann::json& value) {
  if (!value.is_string())
    return json_invalid("expected a string, found " + describe_json_value(value));
  return value.get<std::string>();
}

Result<bool> read_json_bool(const nlohmann::json& value) {
  if (!value.is_boolean()) {
    return json_invalid("expected a boolean, found " + describe_json_value(value));
  }
  return value.get<bool>();
}

Result<std::uint8_t> read_json_u8(const nlohmann::json& value) {
  return read_integer<std::uint8_t>(value, "an unsigned 8-bit integer");
}
Result<std::uint16_t> read_json_u16(const nlohmann::json& value) {
  return read_integer<std::uint16_t>(value, "an unsigned 16-bit integer");
}
Result<std::uint32_t> read_json_u32(const nlohmann::json& value) {
  return read_integer<std::uint32_t>(value, "an unsigned 32-bit integer");
}
Result<std::uint64_t> read_json_u64(const nlohmann::json& value) {
  return read_integer<std::uint64_t>(value, "an unsigned 64-bit integer");
}
Result<std::int64_t> read_json_i64(const nlohmann::json& value) {
  return read_integer<std::int64_t>(value, "a signed 64-bit integer");
}

// is_number covers integers too, so 3 comes back as 3.0. The finiteness check catches infinity or
// NaN held by values built in code.
Result<double> read_json_f64(const nlohmann::json& value) {
  if (!value.is_number())
    return json_invalid("expected a number, found " + describe_json_value(value));
  const double n = value.get<double>();
  if (!std::isfinite(n)) return json_invalid("expected a finite number");
  return n;
}

Result<nlohmann::json> read_json_any(const nlohmann::json& value) { return value; }

Result<nlohmann::json> read_json_object(const nlohmann::json& value) {
  if (!value.is_object()) {
    return json_invalid("expected an object, found " + describe_json_value(value));
  }
  return value;
}

// Stores pointers into `value`, so `value` must outlive the reader. In object form, declared
// fields missing from the object stay nullptr; in array form, fields map by position. Example with
// fields {"x","y"}: {"y":2} gives {nullptr, &2}, [1,2] gives both, and [1] fails with a length
// error.
RecordReader::RecordReader(const nlohmann::json& value, std::string_view record,
                           std::initializer_list<std::string_view> fields, Form form)
    : record_(record), fields_(fields), members_(fields.size(), nullptr) {
  if (value.is_object()) {
    for (const auto& [name, member] : value.items()) {
      auto it = std::find(fields_.begin(), fields_.end(), name);
      if (it == fields_.end()) {
        // Example with fields {"a","b"} and member "c": the message ends with "expected one of
        // `a`, `b`"; with a single field it reads "expected `a`".
        std::string text = "unknown field `" + name + "` in struct " + record_ + ", expected ";
        if (fields_.empty()) {
          text += "no fields";
        } else {
          text += fields_.size() == 1 ? "`" : "one of `";
          for (std::size_t i = 0; i < fields_.size(); ++i) {
            if (i > 0) text += "`, `";
            text += fields_[i];
          }
          text += "`";
        }
        fail(std::move(text));
        return;
      }
      members_[static_cast<std::size_t>(it - fields_.begin())] = &member;
    }
    return;
  }
  if (value.is_array() && form == Form::kObjectOrArray) {
    if (value.size() != fields_.size()) {
      fail("invalid length " + std::to_string(value.size()) + ", expected struct " + record_ +
           " with " + std::to_string(fields_.size()) + " elements");
      return;
    }
    for (std::size_t i = 0; i < fields_.size(); ++i) members_[i] = &value[i];
    return;
  }
  fail("invalid type: expected struct " + record_ +
       (form == Form::kObjectOrArray ? " (an object or an array)" : " (an object)") + ", found " +
       describe_json_value(value));
}

// Returns nullptr both after an earlier failure and for a declared field that the object lacks. A
// name outside the declared list is recorded as an internal error.
const nlohmann::json* RecordReader::lookup(std::string_view field) {
  if (!ok()) return nullptr;
  auto it = std::find(fields_.begin(), fields_.end(), field);
  if (it == fields_.end()) {
    fail("internal: field `" + std::string(field) + "` is not declared in struct " + record_);
    return nullptr;
  }
  return members_[static_cast<std::size_t>(it - fields_.begin())];
}

// Only the first failure is kept, so later lookups cannot overwrite the message that finish()
// reports.
void RecordReader::fail(std::string text) {
  if (!error_) error_ = json_invalid(std::move(text));
}

Status RecordReader::finish() const {
  if (error_) return *error_;
  return Ok{};
}

// Counts brackets outside strings, tracking backslash escapes so that "\"" does not end a string.
// With max_depth 1, "[[" returns true at the second '['. Stray closers never take depth below
// zero. The text is not otherwise validated, so a false result does not mean the JSON is well
// formed.
bool json_text_nests_deeper_than(std::string_view text, std::size_t max_depth) noexcept {
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        if (++depth > max_depth) return true;
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return false;
}

}  // namespace tavro
