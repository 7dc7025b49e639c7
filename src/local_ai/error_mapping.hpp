// Turns provider trouble (HTTP statuses with free-text bodies, transport failures, error
// objects inside a stream) into one NativeError with a stable code. The provider's own
// wording never reaches the page, except from our own service.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "local_ai/providers/provider_table.hpp"
#include "tavro/common/native_error.hpp"

namespace tavro::local_ai {

// Phrase lists, matched as plain substrings of the lower-cased text.
inline constexpr std::array<std::string_view, 9> kContextTooLongPhrases{
    "context_length",    "context length",  "context window",           "maximum context",
    "too long",          "too many tokens", "maximum number of tokens", "exceeds the context",
    "prompt is too long"};
inline constexpr std::array<std::string_view, 6> kModelUnavailablePhrases{
    "not found",     "does not exist", "not supported",
    "invalid model", "unknown model",  "not a valid model"};
inline constexpr std::array<std::string_view, 7> kImageUnsupportedPhrases{
    "not support", "unsupported", "does not",          "not available",
    "invalid",     "only text",   "no endpoints found"};
inline constexpr std::array<std::string_view, 4> kToolUnsupportedPhrases{
    "not support", "unsupported", "not available", "no endpoints found"};

// The longest error body kept; longer bodies are judged by their start.
inline constexpr std::size_t kErrorBodyLimit = 16384;

enum class TransportFailure : std::uint8_t { kTimeout, kOther };

template <std::size_t N>
bool contains_phrase(std::string_view lowered, const std::array<std::string_view, N>& phrases) {
  for (std::string_view phrase : phrases) {
    if (lowered.find(phrase) != std::string_view::npos) return true;
  }
  return false;
}

// The text (lower-cased here) contains one of the context-too-long phrases.
bool matches_context_too_long(std::string_view text);

// Collects error-body bytes up to kErrorBodyLimit; a chunk that crosses the bound is cut.
// Returns false once the bound is reached (the caller stops reading).
bool keep_error_body_chunk(std::string& kept, std::string_view chunk);

// The kept error body as text, invalid UTF-8 replaced.
std::string error_body_text(std::string_view kept);

NativeError map_ai_http_status(std::uint16_t status, std::string_view body);

// Our own service's statuses that carry its own wording (429, 502, 503); nothing for others.
std::optional<NativeError> map_builtin_http_status(std::uint16_t status, std::string_view body);

NativeError map_ai_transport_error(const providers::AiProvider& provider, TransportFailure failure);

// An error object found inside a stream (any JSON value; null gives AI_FAILED).
NativeError map_ai_error_object(const nlohmann::json& value);

// An Ollama stream line's "error" text.
NativeError map_ollama_error(std::string_view text);

}  // namespace tavro::local_ai
