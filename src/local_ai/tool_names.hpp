// Character rules for tool-call ids and function names, shared by the request checks, the
// stream's tool-call repair and the replay of recorded reasoning.
#pragma once

#include <string>
#include <string_view>

namespace tavro::local_ai {

inline constexpr std::size_t kMaxCallIdBytes = 96;
inline constexpr std::size_t kMaxFunctionNameBytes = 64;

// A byte other than an ASCII letter, digit, "_", "-", ":" or ".".
bool has_invalid_id_char(std::string_view text);
// A byte other than an ASCII letter, digit, "-" or "_".
bool has_invalid_name_char(std::string_view text);

// 1 to 96 bytes without an invalid id character.
bool is_valid_call_id(std::string_view text);
// 1 to 64 bytes without an invalid name character.
bool is_valid_function_name(std::string_view text);

// Makes a model-produced function name usable: trimmed, a leading "functions." dropped,
// every other character "_", at most 64 characters, "unknown_tool" when nothing is left.
std::string sanitize_tool_name(std::string_view text);

}  // namespace tavro::local_ai
