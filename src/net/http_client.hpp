// One HTTP exchange over libcurl, driven by a multi handle on the calling (blocking-pool)
// thread. The caller's sink sees the reply head first, then the body chunk by chunk, and can
// stop the exchange at any point; a cancel flag is read before every wait of at most 80 ms.
//
// What every caller can rely on: redirects are never followed; remote hosts are reached over
// HTTPS only with certificate checks on; header values with control characters are refused
// before anything is sent; libcurl adds no Content-Type and no Expect of its own; a HEAD
// request reads no body; a body limit is checked against Content-Length before the body and
// against every chunk before it is handed over; the read time-out measures the longest gap
// between received bytes, not an average; behind a web proxy the sink sees only the server's
// reply head, never the proxy's answer to CONNECT (a refused tunnel is a transport failure);
// a set cancel flag ends the exchange in every phase, a hanging name lookup included.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace tavro::net {

// Once per process, best before any other thread runs (main); the first request does it
// otherwise.
bool http_global_init();

enum class HttpMethod : std::uint8_t { kGet, kPost, kHead, kPut, kPatch, kDelete };

struct HttpHeaderView {
  std::string_view name;
  std::string_view value;
};

struct HttpRequest {
  HttpMethod method = HttpMethod::kGet;
  std::string_view url;
  std::span<const HttpHeaderView> headers;  // sent in this order
  std::string_view body;                    // POST; other methods only with has_body
  bool has_body = false;  // a method other than POST sends `body` (also an empty one)
};

struct HttpClientConfig {
  std::string user_agent;
  bool https_only = true;        // false: plain HTTP allowed (servers on this computer)
  bool use_system_proxy = true;  // false: no proxy at all, whatever the environment says
  std::chrono::milliseconds connect_timeout{15000};
  std::chrono::milliseconds read_gap_timeout{240000};
  std::optional<std::uint64_t> max_body_bytes;             // none: the sink keeps its own limits
  std::optional<std::chrono::milliseconds> total_timeout;  // the whole exchange, body included
};

// How the sink wants the exchange to go on.
enum class SinkVerdict : std::uint8_t { kContinue, kStop };

class HttpSink {
 public:
  virtual ~HttpSink() = default;
  // The final reply head (informational 1xx heads are skipped).
  virtual SinkVerdict on_head(long status, std::optional<std::uint64_t> content_length) = 0;
  virtual SinkVerdict on_body(std::string_view chunk) = 0;
  // The header fields of the final reply head, just before on_head; values as received,
  // without the white space around them.
  virtual void on_head_fields(std::span<const HttpHeaderView> /*fields*/) {}
};

// Why an exchange did not run to the end of the reply.
enum class HttpAbort : std::uint8_t {
  kNone,       // the whole reply was read
  kCancelled,  // the cancel flag was seen
  kTimeout,    // connect time-out or read gap exceeded
  kTooLarge,   // the body limit was exceeded (by Content-Length or by the bytes read)
  kStopped,    // the sink asked to stop
  kRefused,    // the request was refused before sending (bad URL scheme or header value)
  kSetup,      // libcurl could not be set up
  kTransport,  // any other transport failure (refused connection, reset, TLS failure, …)
};

struct HttpOutcome {
  HttpAbort abort = HttpAbort::kNone;
  bool head_received = false;
  long status = 0;
  std::uint64_t body_bytes = 0;
};

// Runs the exchange to its end on this thread. cancel may be null.
HttpOutcome perform_http(const HttpClientConfig& config, const HttpRequest& request, HttpSink& sink,
                         const std::atomic<bool>* cancel);

// No control character (other than horizontal tab) and no DEL.
bool is_sendable_header_value(std::string_view value);
// An RFC 9110 token.
bool is_sendable_header_name(std::string_view name);

// Test builds only: lets loopback servers stand in for remote hosts. A test program defines
// this function; the desktop program does not, so no route of its requests can be changed.
struct HttpTestRoute {
  std::string connect_to;  // libcurl CONNECT_TO entry "host:port:connect-host:connect-port"
  std::string ca_file;     // certificate authority that signed the test servers
};
const HttpTestRoute* http_test_route() __attribute__((weak));

}  // namespace tavro::net
