// The HTTP client settings every cloud exchange uses, a sink that gathers one bounded reply,
// and the reply record `CloudResponse` that `cloud_request` and `read_cloud_bootstrap` send
// back to the page.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/http_client.hpp"
#include "platform/platform.hpp"
#include "tavro/common/native_error.hpp"

namespace tavro::cloud {

inline constexpr std::uint64_t kResponseLimit = 4'194'304;
inline constexpr std::uint64_t kAccountExportLimit = 10'000'000;

// User agent "Tavro/0.1", https only, redirects never followed, connect 10 s, 30 s between
// two reads, 120 s for the whole exchange, the system's proxy settings. libcurl is set up per
// exchange; a failure to do so is NETWORK_SETUP when the exchange runs.
net::HttpClientConfig build_cloud_http_client();

// 10,000,000 for GET on exactly "/v1/account/export" of "api" (no query); 4 MiB otherwise.
std::uint64_t response_limit(std::string_view service, std::string_view path,
                             std::string_view upper_method);
// ACCOUNT_EXPORT_SIZE for the export limit, RESPONSE_SIZE otherwise.
NativeError response_size_error(std::uint64_t limit);

// Visible ASCII (0x20 to 0x7E) and tabs only.
bool is_visible_ascii(std::string_view value);

using HeaderFields = std::vector<std::pair<std::string, std::string>>;

// The first value of `name` (compared without ASCII case), if any.
const std::string* find_field(const HeaderFields& fields, std::string_view name);

struct CloudResponse {
  std::uint16_t status = 0;
  HeaderFields headers;  // already filtered, in the order they were added
  std::string body;
};

// {"status", "headers", "body"} in this order.
platform::Json write_cloud_response(const CloudResponse& response);

// "content-type", "retry-after", "content-range" and "x-request-id", each when present with a
// visible-ASCII value.
HeaderFields copy_reply_headers(const HeaderFields& fields);

// Gathers one reply. The head may be judged first (a failure stops the exchange before the
// body); the body is refused once its running total would pass `limit`, before the append.
class CollectingSink final : public net::HttpSink {
 public:
  using HeadJudge = std::function<std::optional<NativeError>(
      long status, const HeaderFields& fields, std::optional<std::uint64_t> content_length)>;

  CollectingSink(std::uint64_t limit, NativeError size_error, HeadJudge judge = {})
      : limit_(limit), size_error_(std::move(size_error)), judge_(std::move(judge)) {}

  void on_head_fields(std::span<const net::HttpHeaderView> fields) override;
  net::SinkVerdict on_head(long status, std::optional<std::uint64_t> content_length) override;
  net::SinkVerdict on_body(std::string_view chunk) override;

  long status() const { return status_; }
  const HeaderFields& fields() const { return fields_; }
  std::string& body() { return body_; }
  const std::optional<NativeError>& failure() const { return failure_; }

 private:
  std::uint64_t limit_;
  NativeError size_error_;
  HeadJudge judge_;
  long status_ = 0;
  HeaderFields fields_;
  std::string body_;
  std::optional<NativeError> failure_;
};

// The sink's own failure when it stopped the exchange; else NETWORK_SETUP for a client that
// could not be set up and NETWORK_ERROR for every other way the exchange broke off; nothing
// when the whole reply was read.
std::optional<NativeError> exchange_failure(const net::HttpOutcome& outcome,
                                            const CollectingSink& sink);

}  // namespace tavro::cloud
