/*
 * Wraps nlohmann::json so provider data is parsed and read without exceptions and within a nesting
 * bound. parse_json_bounded screens the raw text for zero bytes and depth before parsing, and
 * compact_json checks a built value with nests_deeper_than before writing it. The lookups build on
 * member, which gives nullptr for a non-object or a missing key, so at_path stops at the first
 * miss.
 */
#include "local_ai/json_util.hpp"

#include <utility>
#include <vector>

#include "tavro/common/strict_json.hpp"

namespace tavro::local_ai {

std::optional<nlohmann::json> parse_json_bounded(std::string_view text, std::size_t max_depth) {
  // A zero byte would end nlohmann's reading early, as if the text stopped there.
  if (contains_nul_byte(text) || json_text_nests_deeper_than(text, max_depth)) return std::nullopt;
  nlohmann::json value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

bool nests_deeper_than(const nlohmann::json& value, std::size_t max_depth) {
  // An explicit stack of node and depth. Only arrays and objects count: a root scalar passes any
  // bound, and [[1]] reaches depths 1 and 2, so it is too deep for max_depth 1.
  std::vector<std::pair<const nlohmann::json*, std::size_t>> pending{{&value, 0}};
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    if (!node->is_structured()) continue;
    if (depth + 1 > max_depth) return true;
    for (const auto& child : *node) pending.emplace_back(&child, depth + 1);
  }
  return false;
}

const nlohmann::json* member(const nlohmann::json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  const auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

const nlohmann::json* at_path(const nlohmann::json& value,
                              std::initializer_list<std::string_view> keys) {
  const nlohmann::json* node = &value;
  for (std::string_view key : keys) {
    node = member(*node, key);
    if (node == nullptr) return nullptr;
  }
  return node;
}

const std::string* member_string(const nlohmann::json& value, std::string_view key) {
  const nlohmann::json* found = member(value, key);
  if (found == nullptr || !found->is_string()) return nullptr;
  return &found->get_ref<const std::string&>();
}

std::string json_member_text(const nlohmann::json& value, std::string_view key) {
  const std::string* text = member_string(value, key);
  return text == nullptr ? std::string() : *text;
}

// Floats such as 1.0 and negative integers give nothing.
std::optional<std::uint64_t> non_negative_integer(const nlohmann::json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer()) {
    const auto signed_value = value.get<std::int64_t>();
    if (signed_value >= 0) return static_cast<std::uint64_t>(signed_value);
  }
  return std::nullopt;
}

nlohmann::json json_object_or_empty(std::string_view text) {
  std::optional<nlohmann::json> parsed = parse_json_bounded(text);
  if (parsed && parsed->is_object()) return std::move(*parsed);
  return nlohmann::json::object();
}

std::optional<std::string> compact_json(const nlohmann::json& value) {
  // Depth is checked first because dump recurses once per level; dump's throw on invalid UTF-8
  // becomes nothing.
  if (nests_deeper_than(value, kMaxJsonDepth)) return std::nullopt;
  try {
    return value.dump();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

}  // namespace tavro::local_ai
