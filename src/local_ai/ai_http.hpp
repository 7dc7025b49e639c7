// The provider requests over the shared HTTP client: the client settings of a provider and
// what a failed exchange means for the AI client.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "local_ai/error_mapping.hpp"
#include "local_ai/request_headers.hpp"
#include "net/http_client.hpp"

namespace tavro::local_ai {

// Remote: HTTPS only through the system proxy; local: plain HTTP allowed, no proxy.
net::HttpClientConfig ai_client_config(bool local);

// Views of the headers for one request (the headers keep ownership and wipe themselves).
std::vector<net::HttpHeaderView> header_views(const HttpHeaders& headers);

// A transport failure before or while reading the reply, as the error mapping sees it.
TransportFailure transport_failure_of(net::HttpAbort abort);

// The error of an exchange that ended without a reply head, or nothing when it had one (or
// was cancelled, which the caller reports itself).
std::optional<NativeError> failure_without_head(const providers::AiProvider& provider,
                                                const net::HttpOutcome& outcome);

// Sink that keeps an error reply's body up to the kept bound, cut at the bound.
class ErrorBodySink {
 public:
  net::SinkVerdict on_body(std::string_view chunk) {
    return keep_error_body_chunk(kept_, chunk) ? net::SinkVerdict::kContinue
                                               : net::SinkVerdict::kStop;
  }
  std::string text() const { return error_body_text(kept_); }

 private:
  std::string kept_;
};

}  // namespace tavro::local_ai
