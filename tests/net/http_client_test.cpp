// The shared HTTP client's guarantees, against a scripted loopback server.
#include "net/http_client.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "local_ai/scripted_http_server.hpp"

namespace tavro::net {
namespace {

using testing_support::ScriptedHttpServer;
using testing_support::ScriptedReply;
using Ms = std::chrono::milliseconds;

// A sink that accepts everything and records what arrives. chunks is atomic because a server-side
// hook reads it from the server's thread while the client writes it.
class Collect final : public HttpSink {
 public:
  SinkVerdict on_head(long status, std::optional<std::uint64_t>) override {
    statuses.push_back(status);
    return SinkVerdict::kContinue;
  }
  SinkVerdict on_body(std::string_view chunk) override {
    body.append(chunk);
    chunks.fetch_add(1);
    return SinkVerdict::kContinue;
  }
  std::vector<long> statuses;
  std::string body;
  std::atomic<int> chunks{0};
};

// Permits plain http, which the loopback test server needs, and ignores proxy settings unless a
// test turns them back on.
HttpClientConfig plain_http() {
  HttpClientConfig config;
  config.user_agent = "Tavro/test";
  config.https_only = false;
  config.use_system_proxy = false;
  config.connect_timeout = Ms(3000);
  config.read_gap_timeout = Ms(5000);
  return config;
}

std::string url(const ScriptedHttpServer& server, const char* path) {
  return "http://127.0.0.1:" + std::to_string(server.port()) + path;
}

// Four refusals: a CR/LF pair in a header value, a space in a header name, http under https_only,
// and an ftp URL. The empty request list proves none of them reached the server.
TEST(HttpClient, RefusesBeforeSending) {
  ScriptedHttpServer server({ScriptedReply::status(200, "{}")});
  const std::string target = url(server, "/x");
  Collect sink;
  const HttpHeaderView smuggling[] = {{"X-Key", "abc\r\nX-Other: 1"}};
  EXPECT_EQ(perform_http(plain_http(), {.url = target, .headers = smuggling}, sink, nullptr).abort,
            HttpAbort::kRefused);
  const HttpHeaderView bad_name[] = {{"X Key", "abc"}};
  EXPECT_EQ(perform_http(plain_http(), {.url = target, .headers = bad_name}, sink, nullptr).abort,
            HttpAbort::kRefused);
  HttpClientConfig https_only = plain_http();
  https_only.https_only = true;
  EXPECT_EQ(perform_http(https_only, {.url = target}, sink, nullptr).abort, HttpAbort::kRefused);
  EXPECT_EQ(perform_http(plain_http(), {.url = "ftp://127.0.0.1/x"}, sink, nullptr).abort,
            HttpAbort::kRefused);
  EXPECT_TRUE(server.requests().empty());
}

TEST(HttpClient, SendsOnlyTheGivenHeadersAndFollowsNoRedirect) {
  ScriptedReply redirect = ScriptedReply::status(302, "");
  // Inserts the header before the final CR/LF of the head, that is, ahead of the blank line that
  // ends it.
  redirect.head.insert(redirect.head.size() - 2, "Location: /elsewhere\r\n");
  ScriptedHttpServer server({redirect});
  Collect sink;
  const std::string body(70000, 'b');  // large enough for libcurl to want "Expect: 100-continue"
  const HttpHeaderView headers[] = {{"X-Title", "Tavro"}};
  const HttpOutcome outcome = perform_http(
      plain_http(),
      {.method = HttpMethod::kPost, .url = url(server, "/p"), .headers = headers, .body = body},
      sink, nullptr);
  // The 302 comes back as the outcome itself; only one request reaches the server, so the Location
  // is not followed.
  EXPECT_EQ(outcome.abort, HttpAbort::kNone);
  EXPECT_EQ(outcome.status, 302);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  // The POST carries a body yet has no Content-Type, because the client adds only the headers it
  // is given.
  EXPECT_FALSE(requests[0].has_header("Content-Type"));
  EXPECT_FALSE(requests[0].has_header("Expect"));
  EXPECT_TRUE(requests[0].has_header("X-Title"));
  EXPECT_EQ(requests[0].body, body);
}

TEST(HttpClient, HeadReadsNoBody) {
  ScriptedHttpServer server({ScriptedReply::status(200, "")});
  Collect sink;
  const HttpOutcome outcome = perform_http(
      plain_http(), {.method = HttpMethod::kHead, .url = url(server, "/h")}, sink, nullptr);
  EXPECT_EQ(outcome.abort, HttpAbort::kNone);
  EXPECT_EQ(sink.statuses, std::vector<long>{200});
  // The request line starts with "HEAD ", and the sink received only the one status.
  EXPECT_EQ(server.requests().at(0).head.substr(0, 5), "HEAD ");
}

TEST(HttpClient, LimitsAndTheReadGap) {
  {
    SCOPED_TRACE("announced length above the limit: no body is handed over");
    ScriptedHttpServer server({ScriptedReply::status(200, std::string(2000, 'x'))});
    HttpClientConfig config = plain_http();
    // The announced 2000 bytes exceed the limit of 1999 by one, so the client stops before any
    // body reaches the sink.
    config.max_body_bytes = 1999;
    Collect sink;
    const HttpOutcome outcome = perform_http(config, {.url = url(server, "/l")}, sink, nullptr);
    EXPECT_EQ(outcome.abort, HttpAbort::kTooLarge);
    EXPECT_TRUE(sink.body.empty());
  }
  {
    SCOPED_TRACE("unannounced body above the limit: cut before the chunk is handed over");
    Collect sink;
    // The second chunk comes once the first was handed over, so the two arrive apart however
    // busy the machine is.
    ScriptedReply reply = ScriptedReply::stream({"12345", "67890"}, "text/plain");
    // Holds back the second piece, for up to about 5 s, until the sink has counted the first
    // chunk.
    reply.before_next_piece = [&sink] {
      for (int waited = 0; sink.chunks.load() == 0 && waited < 5000; ++waited)
        std::this_thread::sleep_for(Ms(1));
    };
    ScriptedHttpServer server({reply});
    HttpClientConfig config = plain_http();
    // "12345" brings the total to 5, which is within 8, so it is handed over; "67890" would bring
    // it to 10, so it is cut and the body stays "12345".
    config.max_body_bytes = 8;
    EXPECT_EQ(perform_http(config, {.url = url(server, "/l")}, sink, nullptr).abort,
              HttpAbort::kTooLarge);
    EXPECT_EQ(sink.body, "12345");
  }
  {
    SCOPED_TRACE("a server that trickles stays within the gap; one that stalls does not");
    // The pieces together take longer than the gap, each one far less, so that a loaded machine
    // (sanitizers, tests side by side) never stretches one piece's wait past the gap.
    ScriptedReply stalling =
        ScriptedReply::stream({"a", "b", "c", "d", "e"}, "text/plain", Ms(300));
    stalling.end = ScriptedReply::End::kHang;
    ScriptedHttpServer server({stalling});
    HttpClientConfig config = plain_http();
    config.read_gap_timeout = Ms(1200);
    Collect sink;
    const HttpOutcome outcome = perform_http(config, {.url = url(server, "/g")}, sink, nullptr);
    EXPECT_EQ(outcome.abort, HttpAbort::kTimeout);
    EXPECT_EQ(sink.body, "abcde");
  }
}

// Sets an environment variable for one scope (the tests of one process run one after another).
class ScopedEnv {
 public:
  // Unsets the variable at the end rather than restoring an earlier value; name_ must outlive the
  // object, as the string literals below do.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() { ::unsetenv(name_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
};

TEST(HttpClient, SystemProxyOnlyWhenAsked) {
  ScriptedHttpServer proxy({ScriptedReply::status(200, "via proxy", "text/plain")});
  ScriptedHttpServer target({ScriptedReply::status(200, "direct", "text/plain")});
  // Points the lower-case http_proxy at the proxy server. NO_PROXY names only an unrelated host,
  // so a value inherited from the environment cannot exempt 127.0.0.1.
  const ScopedEnv env("http_proxy", "http://127.0.0.1:" + std::to_string(proxy.port()));
  const ScopedEnv no_bypass("NO_PROXY", "example.invalid");

  Collect direct;
  EXPECT_EQ(perform_http(plain_http(), {.url = url(target, "/t")}, direct, nullptr).abort,
            HttpAbort::kNone);
  EXPECT_EQ(direct.body, "direct");
  // With use_system_proxy left false, the variables are ignored and the request goes straight to
  // the target.
  EXPECT_TRUE(proxy.requests().empty());

  HttpClientConfig proxied = plain_http();
  proxied.use_system_proxy = true;
  Collect through;
  EXPECT_EQ(perform_http(proxied, {.url = url(target, "/t")}, through, nullptr).abort,
            HttpAbort::kNone);
  EXPECT_EQ(through.body, "via proxy");
  ASSERT_EQ(proxy.requests().size(), 1u);
  // Through a proxy the request line carries the absolute URL; rfind with position 0 checks that
  // the line starts with it.
  EXPECT_EQ(proxy.requests()[0].head.rfind("GET " + url(target, "/t") + " HTTP/1.1", 0), 0u);
}

TEST(HttpClient, CancelFlagEndsAWaitingExchange) {
  // The silent server accepts the connection but never answers, so only the flag can end the
  // exchange.
  ScriptedHttpServer server({ScriptedReply::silent()});
  std::atomic<bool> cancel{false};
  Collect sink;
  std::thread canceller([&] {
    std::this_thread::sleep_for(Ms(150));
    cancel = true;
  });
  const HttpOutcome outcome = perform_http(plain_http(), {.url = url(server, "/c")}, sink, &cancel);
  canceller.join();
  EXPECT_EQ(outcome.abort, HttpAbort::kCancelled);
  // The exchange ended while still waiting for the head, since none was received.
  EXPECT_FALSE(outcome.head_received);
}

}  // namespace
}  // namespace tavro::net
