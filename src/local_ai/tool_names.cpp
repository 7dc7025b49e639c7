/*
 * Character checks for call ids and function names, and a repair that maps any name a model writes
 * onto the name alphabet.
 */
#include "local_ai/tool_names.hpp"

#include <algorithm>

#include "local_ai/text_util.hpp"

namespace tavro::local_ai {
namespace {

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

bool has_invalid_id_char(std::string_view text) {
  for (const char c : text) {
    if (!is_ascii_alnum(c) && c != '_' && c != '-' && c != ':' && c != '.') return true;
  }
  return false;
}

bool has_invalid_name_char(std::string_view text) {
  for (const char c : text) {
    if (!is_ascii_alnum(c) && c != '-' && c != '_') return true;
  }
  return false;
}

bool is_valid_call_id(std::string_view text) {
  return !text.empty() && text.size() <= kMaxCallIdBytes && !has_invalid_id_char(text);
}

bool is_valid_function_name(std::string_view text) {
  return !text.empty() && text.size() <= kMaxFunctionNameBytes && !has_invalid_name_char(text);
}

// Example: "  functions.get weather" becomes "get_weather", and a two-byte "é" becomes a single
// "_".
std::string sanitize_tool_name(std::string_view text) {
  constexpr std::string_view kPrefix = "functions.";
  text = trim_white_space(text);
  if (text.size() >= kPrefix.size() && text.starts_with(kPrefix))
    text.remove_prefix(kPrefix.size());

  std::string name;
  std::size_t pos = 0;
  // The cap is checked before each one-byte append, so the result is at most 64 bytes.
  while (pos < text.size() && name.size() < kMaxFunctionNameBytes) {
    const char c = text[pos];
    if (is_ascii_alnum(c) || c == '-') {
      name += c;
      ++pos;
      continue;
    }
    // One "_" per character, whatever its UTF-8 length.
    name += '_';
    // The max with 1 keeps the loop moving even when first_chars returns an empty prefix.
    pos += std::max<std::size_t>(1, first_chars(text.substr(pos), 1).size());
  }
  // Empty only when nothing was left after trimming and dropping the prefix.
  return name.empty() ? std::string("unknown_tool") : name;
}

}  // namespace tavro::local_ai
