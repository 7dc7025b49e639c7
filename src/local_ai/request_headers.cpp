/*
 * Builds the header lists for provider requests and the HTTP client settings. HttpHeader values
 * may carry a key, so its move operations and destructor overwrite value bytes with
 * OPENSSL_cleanse before the memory is released. ai_chat_request_headers starts from
 * ai_auth_headers and appends the content headers in sending order.
 */
#include "local_ai/request_headers.hpp"

#include <utility>

#include <openssl/crypto.h>

#include "context/build_settings.hpp"
#include "local_ai/ai_errors.hpp"

namespace tavro::local_ai {
namespace {

void wipe(std::string& text) {
  // Only size() bytes are cleansed, and the string is then cleared so no later use sees the old
  // length.
  if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
  text.clear();
}

}  // namespace

HttpHeader::HttpHeader(std::string header_name, std::string header_value)
    : name(std::move(header_name)), value(std::move(header_value)) {}

HttpHeader::HttpHeader(HttpHeader&& other) noexcept
    : name(std::move(other.name)), value(std::move(other.value)) {
  // A moved-from string may still hold the bytes, for example in a short-string buffer, so the
  // source is wiped too.
  wipe(other.value);
}

HttpHeader& HttpHeader::operator=(HttpHeader&& other) noexcept {
  if (this != &other) {
    // The old value is cleansed before it is replaced; the self-move check keeps this from wiping
    // the value being kept.
    wipe(value);
    name = std::move(other.name);
    value = std::move(other.value);
    wipe(other.value);
  }
  return *this;
}

HttpHeader::~HttpHeader() { wipe(value); }

bool is_valid_header_value(std::string_view value) {
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes 0x80 and above pass, so UTF-8 text is accepted; only C0 controls other than tab, and
    // DEL, are refused.
    if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return false;
  }
  return true;
}

Result<HttpHeaders> ai_auth_headers(providers::ApiKind kind,
                                    const std::optional<std::string>& key) {
  HttpHeaders headers;
  switch (kind) {
    // Keyless kinds return an empty list even when a key is given.
    case providers::ApiKind::kBuiltIn:
    case providers::ApiKind::kLocal:
      return headers;
    case providers::ApiKind::kOpenAiCompatible:
    case providers::ApiKind::kAnthropic:
      break;
  }
  if (!key) return errors::not_configured();
  if (!is_valid_header_value(*key)) return errors::request_invalid();
  if (kind == providers::ApiKind::kOpenAiCompatible) {
    headers.emplace_back("Authorization", "Bearer " + *key);
  } else {
    headers.emplace_back("x-api-key", *key);
    headers.emplace_back("anthropic-version", "2023-06-01");
  }
  return headers;
}

Result<HttpHeaders> ai_chat_request_headers(const providers::AiProvider& provider,
                                            const std::optional<std::string>& key,
                                            const std::optional<std::string>& anthropic_beta) {
  Result<HttpHeaders> auth = ai_auth_headers(provider.api_kind, key);
  if (!auth) return auth;
  HttpHeaders headers = std::move(auth).value();
  headers.emplace_back("Accept", provider.stream_kind == providers::StreamKind::kOllamaLines
                                     ? "application/x-ndjson"
                                     : "text/event-stream");
  headers.emplace_back("Content-Type", "application/json");
  if (provider.id == "openrouter") headers.emplace_back("X-Title", "Tavro");
  if (anthropic_beta) headers.emplace_back("anthropic-beta", *anthropic_beta);
  return headers;
}

AiHttpClientSettings ai_http_client_settings(bool local) {
  using std::chrono::seconds;
  AiHttpClientSettings settings;
  settings.user_agent = "Tavro/" + std::string(context::build_settings::kVersion);
  settings.follow_redirects = false;
  settings.https_only = !local;
  settings.use_system_proxy = !local;
  // Local servers get 3 s to connect and may pause 900 s between bytes. Remote ones get 15 s and
  // 240 s, HTTPS only, through the system proxy.
  settings.connect_timeout = local ? seconds(3) : seconds(15);
  settings.read_gap_timeout = local ? seconds(900) : seconds(240);
  settings.total_timeout = std::nullopt;
  return settings;
}

}  // namespace tavro::local_ai
