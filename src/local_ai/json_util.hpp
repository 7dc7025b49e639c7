// JSON helpers for provider data: bounded parsing, member lookups that never throw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tavro::local_ai {

// Deeper nesting is refused: writing a value back out recurses once per level.
inline constexpr std::size_t kMaxJsonDepth = 256;

// Parses a whole JSON text; nothing when it is not JSON or nests deeper than max_depth.
std::optional<nlohmann::json> parse_json_bounded(std::string_view text,
                                                 std::size_t max_depth = kMaxJsonDepth);

// True when the value nests arrays/objects deeper than max_depth (checked without recursion).
bool nests_deeper_than(const nlohmann::json& value, std::size_t max_depth);

// The member of an object, or nullptr (also when value is not an object).
const nlohmann::json* member(const nlohmann::json& value, std::string_view key);

// Follows object members only, like a JSON pointer made of member names.
const nlohmann::json* at_path(const nlohmann::json& value,
                              std::initializer_list<std::string_view> keys);

// The member's text, or nullptr when it is missing or not a text.
const std::string* member_string(const nlohmann::json& value, std::string_view key);

// The member's text, or the empty text when it is missing or not a text.
std::string json_member_text(const nlohmann::json& value, std::string_view key);

// A non-negative integer value (not a float such as 1.0).
std::optional<std::uint64_t> non_negative_integer(const nlohmann::json& value);

// The text parsed as JSON when that gives an object, otherwise the empty object.
nlohmann::json json_object_or_empty(std::string_view text);

// Compact JSON text; nothing when the value cannot be written (too deep, invalid UTF-8).
std::optional<std::string> compact_json(const nlohmann::json& value);

}  // namespace tavro::local_ai
