/*
 * Bridges the AI client to the shared HTTP client: copies a provider's client settings into a
 * config, lends header views for one request, and turns an exchange that ended without a reply
 * head into the AI error to report.
 */
#include "local_ai/ai_http.hpp"

#include "local_ai/ai_errors.hpp"

namespace tavro::local_ai {

net::HttpClientConfig ai_client_config(bool local) {
  const AiHttpClientSettings settings = ai_http_client_settings(local);
  net::HttpClientConfig config;
  config.user_agent = settings.user_agent;
  config.https_only = settings.https_only;
  config.use_system_proxy = settings.use_system_proxy;
  config.connect_timeout = settings.connect_timeout;
  config.read_gap_timeout = settings.read_gap_timeout;
  return config;
}

std::vector<net::HttpHeaderView> header_views(const HttpHeaders& headers) {
  std::vector<net::HttpHeaderView> views;
  views.reserve(headers.size());
  for (const HttpHeader& header : headers) views.push_back({header.name, header.value});
  return views;
}

TransportFailure transport_failure_of(net::HttpAbort abort) {
  // Only a timeout is told apart; every other abort maps as a general transport failure.
  return abort == net::HttpAbort::kTimeout ? TransportFailure::kTimeout : TransportFailure::kOther;
}

std::optional<NativeError> failure_without_head(const providers::AiProvider& provider,
                                                const net::HttpOutcome& outcome) {
  if (outcome.head_received) return std::nullopt;
  switch (outcome.abort) {
    case net::HttpAbort::kCancelled:
      return std::nullopt;
    // Cancellation yields no error here; a setup failure reads as AI_NETWORK and a refused request
    // as AI_REQUEST_INVALID.
    case net::HttpAbort::kSetup:
      return errors::network();
    case net::HttpAbort::kRefused:
      return errors::request_invalid();
    default:
      return map_ai_transport_error(provider, transport_failure_of(outcome.abort));
  }
}

}  // namespace tavro::local_ai
