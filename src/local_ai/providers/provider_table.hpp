// The ten AI providers the client knows, fixed at build time. Everything that differs between
// providers is read from a provider's row; code holds references to rows, never copies.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "tavro/common/result.hpp"

namespace tavro::local_ai::providers {

// How a request is authorised.
enum class ApiKind : std::uint8_t {
  kOpenAiCompatible = 0,  // key as bearer token
  kAnthropic = 1,         // key in "x-api-key"
  kBuiltIn = 2,           // our own service, no provider key
  kLocal = 3,             // a server on this computer, no key
};

// Which request body and which reply stream the provider speaks.
enum class StreamKind : std::uint8_t {
  kOpenAiChunks = 0,     // chat completions, server-sent event chunks
  kAnthropicEvents = 1,  // messages, Anthropic server-sent events
  kOllamaLines = 2,      // Ollama chat, newline-delimited JSON
};

struct AiProvider {
  std::string_view id;
  std::string_view label;
  ApiKind api_kind;
  StreamKind stream_kind;
  std::string_view chat_url;
  std::optional<std::string_view> models_url;
  std::optional<std::string_view> key_check_url;
  std::optional<std::string_view> keychain_account;  // absent: the provider takes no key
  std::optional<std::string_view> max_tokens_field;  // absent: no output-token cap is sent
  std::uint32_t max_output_tokens;
  std::span<const std::string_view> fixed_models;  // non-empty: the only models accepted
  bool local;
  bool thinking;
  bool reasoning_content;
  bool extra_content;
  bool tool_name;
};

// All rows in their fixed order (also the order of the status list).
std::span<const AiProvider> provider_table();

// The row whose id equals the identifier byte for byte; an absent identifier means "zai".
// Unknown: AI_REQUEST_INVALID.
Result<const AiProvider*> find_ai_provider(std::optional<std::string_view> identifier);

}  // namespace tavro::local_ai::providers
