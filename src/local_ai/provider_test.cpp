/*
 * Checks a provider by real requests and returns the models it offers. probe_ai_provider copies
 * the stored key into a KeyText for the call. When the provider has the URLs, fetch_json issues a
 * key-check GET and then a model-list GET, buffering each reply in a ListSink. Without a list URL,
 * a short chat request is posted and only its status is looked at. The built-in kind skips the
 * network and answers its fixed models, and non-200 statuses are mapped from the error body the
 * sinks collect.
 */
#include "local_ai/provider_test.hpp"

#include <utility>

#include "local_ai/ai_errors.hpp"
#include "local_ai/ai_http.hpp"
#include "local_ai/model_list.hpp"
#include "local_ai/request_headers.hpp"

namespace tavro::local_ai {
namespace {

// Holds a plain std::string copy of the key for ai_auth_headers and passes its whole capacity to
// wipe_memory on destruction; copying is deleted so no second copy escapes the wipe.
class KeyText {
 public:
  explicit KeyText(const std::optional<SecretText>& key) {
    if (key) text_.emplace(key->view());
  }
  KeyText(const KeyText&) = delete;
  KeyText& operator=(const KeyText&) = delete;
  ~KeyText() {
    if (text_) wipe_memory(text_->data(), text_->capacity());
  }
  const std::optional<std::string>& get() const { return text_; }

 private:
  std::optional<std::string> text_;
};

// A 200 reply kept whole up to the list bound; any other status keeps its error body.
class ListSink final : public net::HttpSink {
 public:
  // A declared length over kMaxModelListBody stops a 200 reply at once; other statuses always
  // continue so their error body can be gathered.
  net::SinkVerdict on_head(long status, std::optional<std::uint64_t> content_length) override {
    status_ = status;
    if (status == 200 && content_length && *content_length > kMaxModelListBody) {
      too_large_ = true;
      return net::SinkVerdict::kStop;
    }
    return net::SinkVerdict::kContinue;
  }
  net::SinkVerdict on_body(std::string_view chunk) override {
    if (status_ != 200) return error_body_.on_body(chunk);
    // A body without a declared length is bounded here instead, chunk by chunk.
    if (body_.size() + chunk.size() > kMaxModelListBody) {
      too_large_ = true;
      return net::SinkVerdict::kStop;
    }
    body_.append(chunk);
    return net::SinkVerdict::kContinue;
  }

  long status_ = 0;
  bool too_large_ = false;
  std::string body_;
  ErrorBodySink error_body_;
};

// The key check and the model list: GET, then the body as JSON.
Result<nlohmann::json> fetch_json(const providers::AiProvider& provider,
                                  const net::HttpClientConfig& config, std::string_view url,
                                  const std::optional<std::string>& key) {
  Result<HttpHeaders> auth = ai_auth_headers(provider.api_kind, key);
  if (!auth) return std::move(auth).error();
  auth->emplace_back("Accept", "application/json");
  const std::vector<net::HttpHeaderView> views = header_views(*auth);
  ListSink sink;
  const net::HttpOutcome outcome = net::perform_http(
      config, {.method = net::HttpMethod::kGet, .url = url, .headers = views}, sink, nullptr);
  // failure_without_head is consulted first; the status and the sink's flags are only read when it
  // reports nothing.
  if (auto failure = failure_without_head(provider, outcome)) return *failure;
  if (sink.status_ != 200) {
    const std::string body = sink.error_body_.text();
    return map_ai_http_status(static_cast<std::uint16_t>(sink.status_), body);
  }
  // This is tested before the abort state, so a transfer this sink stopped for size is reported as
  // too large rather than as interrupted.
  if (sink.too_large_) return errors::reply_too_large();
  if (outcome.abort != net::HttpAbort::kNone) return errors::interrupted();
  return parse_model_list_body(sink.body_);
}

}  // namespace

Result<std::vector<std::string>> probe_ai_provider(const providers::AiProvider& provider,
                                                   const std::optional<SecretText>& stored_key) {
  if (provider.api_kind == providers::ApiKind::kBuiltIn) return fixed_model_list(provider);
  const KeyText key(stored_key);
  const net::HttpClientConfig config = ai_client_config(provider.local);

  // The key check's parsed reply is discarded and only its success matters; any error ends the
  // probe before the model list is fetched.
  if (provider.key_check_url) {
    Result<nlohmann::json> checked =
        fetch_json(provider, config, *provider.key_check_url, key.get());
    if (!checked) return std::move(checked).error();
  }
  if (provider.models_url) {
    Result<nlohmann::json> listed = fetch_json(provider, config, *provider.models_url, key.get());
    if (!listed) return std::move(listed).error();
    return extract_model_list(provider, *listed);
  }

  // No list endpoint: a small chat request proves the key; its reply body is not read.
  Result<HttpHeaders> headers = ai_auth_headers(provider.api_kind, key.get());
  if (!headers) return std::move(headers).error();
  headers->emplace_back("Content-Type", "application/json");
  const std::vector<net::HttpHeaderView> views = header_views(*headers);
  const std::string body = provider_test_body(provider).dump();
  struct HeadOnly final : net::HttpSink {
    ErrorBodySink error_body;
    long status = 0;
    net::SinkVerdict on_head(long got, std::optional<std::uint64_t>) override {
      status = got;
      // A 200 head stops the transfer because the reply body is never read; other statuses keep
      // going so the error body reaches map_ai_http_status.
      return got == 200 ? net::SinkVerdict::kStop : net::SinkVerdict::kContinue;
    }
    net::SinkVerdict on_body(std::string_view chunk) override { return error_body.on_body(chunk); }
  } head_only;
  const net::HttpOutcome outcome = net::perform_http(
      config,
      {.method = net::HttpMethod::kPost, .url = provider.chat_url, .headers = views, .body = body},
      head_only, nullptr);
  if (auto failure = failure_without_head(provider, outcome)) return *failure;
  if (head_only.status != 200) {
    return map_ai_http_status(static_cast<std::uint16_t>(head_only.status),
                              head_only.error_body.text());
  }
  // The ping succeeded, so the provider's fixed models are the answer; for a provider without
  // fixed models this list is empty.
  return fixed_model_list(provider);
}

}  // namespace tavro::local_ai
