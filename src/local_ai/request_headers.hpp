// What a provider request carries besides its body: the authorisation and content headers,
// and the HTTP client settings for remote and local providers.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "local_ai/providers/provider_table.hpp"
#include "tavro/common/result.hpp"

namespace tavro::local_ai {

// One request header. The value may hold a provider key, so it is wiped when the header goes.
struct HttpHeader {
  std::string name;
  std::string value;

  HttpHeader(std::string header_name, std::string header_value);
  HttpHeader(HttpHeader&& other) noexcept;
  HttpHeader& operator=(HttpHeader&& other) noexcept;
  HttpHeader(const HttpHeader&) = delete;
  HttpHeader& operator=(const HttpHeader&) = delete;
  ~HttpHeader();
};

using HttpHeaders = std::vector<HttpHeader>;

// No control character (other than horizontal tab) and no DEL: such a value could end the
// header line and smuggle in another one.
bool is_valid_header_value(std::string_view value);

// Bearer token (OpenAI-compatible), "x-api-key" plus "anthropic-version" (Anthropic), nothing
// for the built-in and local kinds. AI_NOT_CONFIGURED without a key for a keyed kind;
// AI_REQUEST_INVALID for a key that is not a valid header value.
Result<HttpHeaders> ai_auth_headers(providers::ApiKind kind, const std::optional<std::string>& key);

// Every header of a chat request, in sending order: authorisation, Accept, Content-Type,
// "X-Title" for OpenRouter, "anthropic-beta" when the body asked for one.
Result<HttpHeaders> ai_chat_request_headers(const providers::AiProvider& provider,
                                            const std::optional<std::string>& key,
                                            const std::optional<std::string>& anthropic_beta);

struct AiHttpClientSettings {
  std::string user_agent;  // "Tavro/" and the application version
  bool follow_redirects = false;
  bool https_only = true;
  bool use_system_proxy = true;  // false: no proxy at all, whatever the environment says
  std::chrono::milliseconds connect_timeout{0};
  std::chrono::milliseconds read_gap_timeout{0};           // longest wait for the next bytes
  std::optional<std::chrono::milliseconds> total_timeout;  // none: a turn may stream for long
};

AiHttpClientSettings ai_http_client_settings(bool local);

}  // namespace tavro::local_ai
