#include "net/http_client.hpp"

#include <curl/curl.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <vector>

namespace tavro::net {
namespace {

using Clock = std::chrono::steady_clock;

// The longest single wait; the cancel flag is read before each one.
constexpr std::chrono::milliseconds kMaxWait{80};

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// libcurl copies header lines into its list; they may hold a key, so they are wiped before
// the list is freed.
struct HeaderList {
  curl_slist* list = nullptr;
  HeaderList() = default;
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;
  ~HeaderList() {
    for (curl_slist* item = list; item != nullptr; item = item->next) {
      if (item->data != nullptr) {
        volatile char* byte = item->data;
        while (*byte != '\0') *byte++ = '\0';
      }
    }
    curl_slist_free_all(list);
  }
  bool append(const std::string& line) {
    curl_slist* grown = curl_slist_append(list, line.c_str());
    if (grown == nullptr) return false;
    list = grown;
    return true;
  }
};

struct Exchange {
  HttpSink* sink = nullptr;
  const std::atomic<bool>* cancel = nullptr;
  CURL* easy = nullptr;
  std::optional<std::uint64_t> max_body;
  HttpOutcome outcome;
  HttpAbort stop_reason = HttpAbort::kNone;  // set by a callback that aborted the transfer
  Clock::time_point last_progress = Clock::now();
  curl_off_t last_down = 0;
  curl_off_t last_up = 0;
  bool head_method = false;
  std::vector<std::pair<std::string, std::string>> fields;  // of the head being read

  bool cancelled() const { return cancel != nullptr && cancel->load(); }
};

bool starts_with_ci(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// A status line starts a new head; a field line is kept as name and trimmed value.
void collect_field(Exchange& exchange, std::string_view line) {
  if (line.starts_with("HTTP/")) {
    exchange.fields.clear();
    return;
  }
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  std::string_view value = line.substr(colon + 1);
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!value.empty() && is_space(value.front())) value.remove_prefix(1);
  while (!value.empty() && is_space(value.back())) value.remove_suffix(1);
  exchange.fields.emplace_back(std::string(line.substr(0, colon)), std::string(value));
}

// Called per header line; the blank line ends a head.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  const size_t length = size * count;
  exchange.last_progress = Clock::now();
  const std::string_view line(data, length);
  if (line != "\r\n" && line != "\n") {
    collect_field(exchange, line);
    return length;
  }

  long status = 0;
  curl_easy_getinfo(exchange.easy, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 100 && status < 200) return length;  // informational head; the real one follows
  // A proxy's answer to CONNECT carries no reply status (libcurl is asked not to show it, and
  // this keeps one that slips through from passing as the server's reply).
  if (status == 0) return length;

  exchange.outcome.head_received = true;
  exchange.outcome.status = status;
  curl_off_t announced = -1;
  curl_easy_getinfo(exchange.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
  std::optional<std::uint64_t> content_length;
  if (announced >= 0 && !exchange.head_method) {
    content_length = static_cast<std::uint64_t>(announced);
  }
  if (exchange.cancelled()) {
    exchange.stop_reason = HttpAbort::kCancelled;
    return 0;
  }
  if (content_length && exchange.max_body && *content_length > *exchange.max_body) {
    exchange.stop_reason = HttpAbort::kTooLarge;
    return 0;
  }
  std::vector<HttpHeaderView> fields;
  fields.reserve(exchange.fields.size());
  for (const auto& [name, value] : exchange.fields) fields.push_back({name, value});
  exchange.sink->on_head_fields(fields);
  if (exchange.sink->on_head(status, content_length) == SinkVerdict::kStop) {
    exchange.stop_reason = HttpAbort::kStopped;
    return 0;
  }
  return length;
}

size_t on_write(char* data, size_t size, size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  const size_t length = size * count;
  exchange.last_progress = Clock::now();
  if (exchange.cancelled()) {
    exchange.stop_reason = HttpAbort::kCancelled;
    return CURL_WRITEFUNC_ERROR;
  }
  const std::uint64_t total = exchange.outcome.body_bytes + length;
  if (exchange.max_body && total > *exchange.max_body) {
    exchange.stop_reason = HttpAbort::kTooLarge;
    return CURL_WRITEFUNC_ERROR;
  }
  exchange.outcome.body_bytes = total;
  if (exchange.sink->on_body(std::string_view(data, length)) == SinkVerdict::kStop) {
    exchange.stop_reason = HttpAbort::kStopped;
    return CURL_WRITEFUNC_ERROR;
  }
  return length;
}

// Any bytes moving in either direction restart the read-gap timer (a large upload is not a
// silent server).
int on_progress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
  auto& exchange = *static_cast<Exchange*>(user);
  if (down != exchange.last_down || up != exchange.last_up) {
    exchange.last_down = down;
    exchange.last_up = up;
    exchange.last_progress = Clock::now();
  }
  if (exchange.cancelled()) {
    exchange.stop_reason = HttpAbort::kCancelled;
    return 1;
  }
  return 0;
}

const char* method_name(HttpMethod method) {
  switch (method) {
    case HttpMethod::kGet:
      return "GET";
    case HttpMethod::kPost:
      return "POST";
    case HttpMethod::kHead:
      return "HEAD";
    case HttpMethod::kPut:
      return "PUT";
    case HttpMethod::kPatch:
      return "PATCH";
    case HttpMethod::kDelete:
      return "DELETE";
  }
  return "GET";
}

bool has_scheme(std::string_view url, std::string_view scheme) {
  return starts_with_ci(url, scheme) && url.size() > scheme.size();
}

}  // namespace

bool http_global_init() {
  // Transfers run with CURLOPT_NOSIGNAL (they live on worker threads), so libcurl leaves
  // SIGPIPE alone: a peer that closes while TLS still writes must cost an error, not the process.
  std::signal(SIGPIPE, SIG_IGN);
  return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
}

bool is_sendable_header_value(std::string_view value) {
  for (unsigned char c : value) {
    if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
  }
  return true;
}

bool is_sendable_header_name(std::string_view name) {
  if (name.empty()) return false;
  static constexpr std::string_view kSpecials = "!#$%&'*+-.^_`|~";
  for (char c : name) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum && kSpecials.find(c) == std::string_view::npos) return false;
  }
  return true;
}

HttpOutcome perform_http(const HttpClientConfig& config, const HttpRequest& request, HttpSink& sink,
                         const std::atomic<bool>* cancel) {
  HttpOutcome refused;
  refused.abort = HttpAbort::kRefused;
  const bool https = has_scheme(request.url, "https://");
  if (!https && (config.https_only || !has_scheme(request.url, "http://"))) return refused;
  for (const HttpHeaderView& header : request.headers) {
    if (!is_sendable_header_name(header.name) || !is_sendable_header_value(header.value)) {
      return refused;
    }
  }

  HttpOutcome setup_failed;
  setup_failed.abort = HttpAbort::kSetup;
  // Normally done in main already; this keeps a program that forgot it correct.
  static const bool global_ready = http_global_init();
  if (!global_ready) return setup_failed;
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!easy || !multi) return setup_failed;

  Exchange exchange;
  exchange.sink = &sink;
  exchange.cancel = cancel;
  exchange.easy = easy.get();
  exchange.max_body = config.max_body_bytes;
  exchange.head_method = request.method == HttpMethod::kHead;

  HeaderList headers;
  bool content_type_given = false;
  for (const HttpHeaderView& header : request.headers) {
    if (starts_with_ci(header.name, "content-type") && header.name.size() == 12) {
      content_type_given = true;
    }
    std::string line;
    line.reserve(header.name.size() + header.value.size() + 2);
    line.append(header.name);
    // "Name;" sends a header with an empty value; "Name:" would remove it.
    line.append(header.value.empty() ? ";" : ": ");
    line.append(header.value);
    const bool added = headers.append(line);
    volatile char* wipe = line.data();
    for (std::size_t i = 0; i < line.size(); ++i) wipe[i] = '\0';
    if (!added) return setup_failed;
  }
  // libcurl would add its own Content-Type for a POST body and Expect for a large one.
  if (!content_type_given && !headers.append("Content-Type:")) return setup_failed;
  if (!headers.append("Expect:")) return setup_failed;

  const std::string url(request.url);
  CURL* handle = easy.get();
  bool ok = curl_easy_setopt(handle, CURLOPT_URL, url.c_str()) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR,
                              config.https_only ? "https" : "http,https") == CURLE_OK;
  ok = ok && curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle, CURLOPT_USERAGENT, config.user_agent.c_str()) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.list) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                              static_cast<long>(config.connect_timeout.count())) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &on_header) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle, CURLOPT_HEADERDATA, &exchange) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &on_write) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle, CURLOPT_WRITEDATA, &exchange) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &on_progress) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &exchange) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
  // Behind a web proxy the tunnel's own head ("200 Connection established", or a refusal) is
  // not the server's reply.
  ok = ok && curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK;
  // A cancelled exchange must not wait for a name lookup that hangs: the resolver thread is
  // left to finish on its own instead of being joined.
  ok = ok && curl_easy_setopt(handle, CURLOPT_QUICK_EXIT, 1L) == CURLE_OK;
  // Compressed replies would hide the real byte counts behind the limits.
  ok = ok && curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, nullptr) == CURLE_OK;
  if (!config.use_system_proxy) {
    // An empty proxy switches proxies off, also those named in the environment.
    ok = ok && curl_easy_setopt(handle, CURLOPT_PROXY, "") == CURLE_OK;
  }
  switch (request.method) {
    case HttpMethod::kGet:
      ok = ok && curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L) == CURLE_OK;
      break;
    case HttpMethod::kHead:
      ok = ok && curl_easy_setopt(handle, CURLOPT_NOBODY, 1L) == CURLE_OK;
      break;
    case HttpMethod::kPost:
      ok = ok && curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                                  static_cast<curl_off_t>(request.body.size())) == CURLE_OK;
      ok = ok && curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data()) == CURLE_OK;
      break;
    case HttpMethod::kPut:
    case HttpMethod::kPatch:
    case HttpMethod::kDelete:
      ok = ok &&
           curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method_name(request.method)) == CURLE_OK;
      break;
  }
  if (request.has_body && request.method != HttpMethod::kPost &&
      request.method != HttpMethod::kHead) {
    // The method name stays the one set above; the body goes out with its length.
    if (request.method == HttpMethod::kGet) {
      ok = ok && curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "GET") == CURLE_OK;
    }
    ok = ok && curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                                static_cast<curl_off_t>(request.body.size())) == CURLE_OK;
    ok = ok && curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data()) == CURLE_OK;
  }
  if (config.total_timeout) {
    ok = ok && curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS,
                                static_cast<long>(config.total_timeout->count())) == CURLE_OK;
  }

  curl_slist* connect_to = nullptr;
  if (&http_test_route != nullptr) {
    if (const HttpTestRoute* route = http_test_route()) {
      if (!route->connect_to.empty()) {
        connect_to = curl_slist_append(nullptr, route->connect_to.c_str());
        ok = ok && connect_to != nullptr &&
             curl_easy_setopt(handle, CURLOPT_CONNECT_TO, connect_to) == CURLE_OK;
      }
      if (!route->ca_file.empty()) {
        ok = ok && curl_easy_setopt(handle, CURLOPT_CAINFO, route->ca_file.c_str()) == CURLE_OK;
      }
    }
  }
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> connect_to_owner(
      connect_to, &curl_slist_free_all);
  if (!ok) return setup_failed;

  if (curl_multi_add_handle(multi.get(), handle) != CURLM_OK) return setup_failed;

  CURLcode result = CURLE_OK;
  bool finished = false;
  exchange.last_progress = Clock::now();
  while (!finished) {
    if (exchange.cancelled()) {
      exchange.stop_reason = HttpAbort::kCancelled;
      break;
    }
    int running = 0;
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
      if (message->msg == CURLMSG_DONE) {
        result = message->data.result;
        finished = true;
      }
    }
    if (finished || exchange.stop_reason != HttpAbort::kNone) break;
    if (Clock::now() - exchange.last_progress > config.read_gap_timeout) {
      exchange.stop_reason = HttpAbort::kTimeout;
      break;
    }
    curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(kMaxWait.count()), nullptr);
  }
  curl_multi_remove_handle(multi.get(), handle);

  HttpOutcome outcome = exchange.outcome;
  // A set flag wins over an exchange that ended in the same wake-up.
  if (exchange.cancelled()) {
    outcome.abort = HttpAbort::kCancelled;
  } else if (exchange.stop_reason != HttpAbort::kNone) {
    outcome.abort = exchange.stop_reason;
  } else if (!finished) {
    outcome.abort = HttpAbort::kTransport;
  } else if (result == CURLE_OK) {
    outcome.abort = HttpAbort::kNone;
  } else if (result == CURLE_OPERATION_TIMEDOUT) {
    outcome.abort = HttpAbort::kTimeout;
  } else if (result == CURLE_UNSUPPORTED_PROTOCOL || result == CURLE_URL_MALFORMAT) {
    outcome.abort = HttpAbort::kRefused;
  } else {
    outcome.abort = HttpAbort::kTransport;
  }
  return outcome;
}

}  // namespace tavro::net
