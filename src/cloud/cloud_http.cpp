/*
 * Pieces shared by every cloud exchange: client settings, per-route reply limits and their errors,
 * header lookup and filtering, the JSON shape of a reply, and CollectingSink. The HTTP client
 * calls the sink with the head fields, then the head, then body chunks. exchange_failure folds the
 * sink's state and the client's outcome into at most one error, with the sink's own failure first.
 */
#include "cloud/cloud_http.hpp"

#include "cloud/cloud_errors.hpp"

namespace tavro::cloud {
namespace {

// Folds ASCII A to Z only; all other bytes, UTF-8 included, compare unchanged.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

}  // namespace

net::HttpClientConfig build_cloud_http_client() {
  net::HttpClientConfig config;
  config.user_agent = "Tavro/0.1";
  config.https_only = true;
  config.use_system_proxy = true;
  config.connect_timeout = std::chrono::seconds(10);
  config.read_gap_timeout = std::chrono::seconds(30);
  // The connect, between-reads and whole-exchange limits apply together; run_bootstrap shortens
  // only the total.
  config.total_timeout = std::chrono::seconds(120);
  return config;
}

// All three must match exactly, so "/v1/account/export?x=1" or method "get" gets the 4 MiB limit;
// callers pass the method in upper case.
std::uint64_t response_limit(std::string_view service, std::string_view path,
                             std::string_view upper_method) {
  if (service == "api" && path == "/v1/account/export" && upper_method == "GET") {
    return kAccountExportLimit;
  }
  return kResponseLimit;
}

// The test compares with the export limit, so any other value, not only kResponseLimit, gives
// RESPONSE_SIZE.
NativeError response_size_error(std::uint64_t limit) {
  return limit == kAccountExportLimit ? errors::account_export_size() : errors::response_size();
}

// An empty value passes; DEL (0x7F) and every byte from 0x80 up fail.
bool is_visible_ascii(std::string_view value) {
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte != '\t' && (byte < 0x20 || byte > 0x7E)) return false;
  }
  return true;
}

// A linear scan where the first match wins, so later fields of the same name are never seen.
const std::string* find_field(const HeaderFields& fields, std::string_view name) {
  for (const auto& [field, value] : fields) {
    if (equals_ignoring_case(field, name)) return &value;
  }
  return nullptr;
}

// Output names are the lowercase names from this list, whatever case the reply used. A first value
// that fails the ASCII test drops the header; there is no fallback to a later duplicate.
HeaderFields copy_reply_headers(const HeaderFields& fields) {
  HeaderFields out;
  for (const std::string_view name :
       {"content-type", "retry-after", "content-range", "x-request-id"}) {
    const std::string* value = find_field(fields, name);
    if (value != nullptr && is_visible_ascii(*value)) out.emplace_back(name, *value);
  }
  return out;
}

platform::Json write_cloud_response(const CloudResponse& response) {
  platform::Json headers = platform::Json::object();
  // A repeated name would overwrite, but copy_reply_headers yields each name at most once.
  for (const auto& [name, value] : response.headers) headers[name] = value;
  platform::Json reply = platform::Json::object();
  reply["status"] = response.status;
  reply["headers"] = std::move(headers);
  reply["body"] = response.body;
  return reply;
}

// Clears first, so only the latest head's fields are kept; the views are copied into owned strings
// that the sink keeps after the call.
void CollectingSink::on_head_fields(std::span<const net::HttpHeaderView> fields) {
  fields_.clear();
  for (const auto& field : fields) fields_.emplace_back(field.name, field.value);
}

// The status is stored before any refusal, so status() holds it either way. The judge runs first,
// so its error wins over the size error for the same head.
net::SinkVerdict CollectingSink::on_head(long status, std::optional<std::uint64_t> content_length) {
  status_ = status;
  if (judge_) {
    if (auto refused = judge_(status, fields_, content_length)) {
      failure_ = std::move(refused);
      return net::SinkVerdict::kStop;
    }
  }
  if (content_length && *content_length > limit_) {
    failure_ = size_error_;
    return net::SinkVerdict::kStop;
  }
  return net::SinkVerdict::kContinue;
}

net::SinkVerdict CollectingSink::on_body(std::string_view chunk) {
  // Compared as chunk size against the room left, so no sum can overflow; body_ never grows past
  // limit_, so the subtraction never wraps. With a limit of 10, 8 bytes held and a 3-byte chunk, 3
  // > 2 stops the exchange and nothing is appended.
  if (chunk.size() > limit_ - body_.size()) {
    failure_ = size_error_;
    return net::SinkVerdict::kStop;
  }
  body_.append(chunk);
  return net::SinkVerdict::kContinue;
}

std::optional<NativeError> exchange_failure(const net::HttpOutcome& outcome,
                                            const CollectingSink& sink) {
  // The sink's failure is checked first, so a size or head refusal is reported instead of whatever
  // abort the client records for the stop.
  if (sink.failure()) return sink.failure();
  switch (outcome.abort) {
    case net::HttpAbort::kNone:
      return std::nullopt;
    case net::HttpAbort::kSetup:
      return errors::network_setup();
    default:
      return errors::network_error();
  }
}

}  // namespace tavro::cloud
