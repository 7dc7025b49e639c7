// Remote providers over HTTPS (loopback servers with a test authority): keys in the headers,
// the Anthropic dialect, the key check before the model list, and certificate checks.
#include <gtest/gtest.h>

#include <string>

#include "local_ai/local_ai_app.hpp"
#include "local_ai/scripted_http_server.hpp"

namespace tavro::local_ai {
namespace {

using testing_support::kRequestA;
using testing_support::LocalAiApp;
using testing_support::ScriptedHttpServer;
using testing_support::ScriptedReply;
using testing_support::TestRoute;

// A fixed key made only of characters allowed in a header, so the checks below can look for it
// verbatim in the recorded request head.
const std::string kKey = "sk-test_0123456789abcdef";

// Builds one server-sent event block: an event line, a data line, and the blank line that closes
// the block.
std::string anthropic_event(const std::string& type, const std::string& data) {
  return "event: " + type + "\ndata: " + data + "\n\n";
}

TEST(RemoteProviders, AnthropicTurnCarriesTheKeyAndStreams) {
  LocalAiApp app;
  app.keychain->put("ai-key-anthropic", kKey);
  // The script holds a single streamed reply, and with tls true the server answers over HTTPS with
  // the test authority's certificate.
  ScriptedHttpServer server(
      {ScriptedReply::stream(
          {anthropic_event("message_start", R"({"type":"message_start","message":{}})"),
           anthropic_event(
               "content_block_start",
               R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})"),
           anthropic_event(
               "content_block_delta",
               R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"Guten Tag"}})"),
           anthropic_event("content_block_stop", R"({"type":"content_block_stop","index":0})"),
           anthropic_event("message_delta",
                           R"({"type":"message_delta","delta":{"stop_reason":"end_turn"}})"),
           anthropic_event("message_stop", R"({"type":"message_stop"})")},
          "text/event-stream")},
      /*tls=*/true);
  // Points the provider's public host and port at the loopback server and, with tls true, makes
  // the client trust the test authority for this test.
  TestRoute route("api.anthropic.com:443", server.port(), /*tls=*/true);

  auto answer = app.send("workspace", "start_local_ai",
                         LocalAiApp::question(kRequestA, "anthropic", "claude-opus-5"));
  ASSERT_TRUE(answer->ok()) << answer->value().dump();
  const auto closing = app.wait_for_close(kRequestA);
  ASSERT_EQ(closing["kind"], "done") << closing.dump();
  const auto events = app.local_ai_events();
  // Two events are expected: one text event carrying the single text delta, then the closing
  // event.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["text"], "Guten Tag");

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string& head = requests[0].head;
  // 18 characters is exactly "POST /v1/messages " with its trailing space, so any other path or a
  // longer one fails the check.
  EXPECT_EQ(head.substr(0, 18), "POST /v1/messages ");
  // The leading CRLF anchors the match at the start of a header line, so a header whose name only
  // ends in "x-api-key" would not count.
  EXPECT_NE(head.find("\r\nx-api-key: " + kKey), std::string::npos);
  EXPECT_NE(head.find("\r\nanthropic-version: 2023-06-01"), std::string::npos);
  EXPECT_NE(head.find("\r\nanthropic-beta: server-side-fallback-2026-07-01"), std::string::npos);
  // In this dialect the key travels only in x-api-key, so no bearer header is expected beside it.
  EXPECT_FALSE(requests[0].has_header("Authorization"));
  EXPECT_EQ(nlohmann::json::parse(requests[0].body)["max_tokens"], 1024);
}

TEST(RemoteProviders, CertificatesAreAlwaysChecked) {
  LocalAiApp app;
  app.keychain->put("ai-key-openai", kKey);
  // The server does speak TLS, but the route below leaves the test authority out, so the client
  // cannot verify the server's certificate.
  ScriptedHttpServer server({ScriptedReply::status(200, "{}")}, /*tls=*/true);
  TestRoute untrusted("api.openai.com:443", server.port(), /*tls=*/false);
  ASSERT_TRUE(
      app.send("workspace", "start_local_ai", LocalAiApp::question(kRequestA, "openai", "gpt-5"))
          ->ok());
  // A failed certificate check is expected to close the turn with AI_OFFLINE; the server records a
  // request only after its handshake and read succeed, so the list stays empty.
  EXPECT_EQ(app.wait_for_close(kRequestA)["code"], "AI_OFFLINE");
  EXPECT_TRUE(server.requests().empty());
}

TEST(RemoteProviders, OpenRouterChecksTheKeyBeforeTheList) {
  LocalAiApp app;
  app.keychain->put("ai-key-openrouter", kKey);
  {
    // This inner scope destroys the first server and route before the second pair is built, so
    // each part sees only its own script and recorded requests.
    ScriptedHttpServer server({ScriptedReply::status(401, R"({"error":"bad key"})")}, true);
    TestRoute route("openrouter.ai:443", server.port(), true);
    auto answer = app.send("workspace", "test_ai_provider", {{"provider", "openrouter"}});
    // A 401 from the key endpoint should end the check with AI_KEY_REJECTED, and only that one
    // request is sent.
    EXPECT_EQ(LocalAiApp::code_of(*answer), "AI_KEY_REJECTED");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].head.substr(0, 16), "GET /api/v1/key ");
  }
  // Two replies in order: the key check passes, then the model list answers with two ids.
  ScriptedHttpServer server(
      {ScriptedReply::status(200, R"({"data":{"label":"x"}})"),
       ScriptedReply::status(200,
                             R"({"data":[{"id":"openai/gpt-5"},{"id":"anthropic/claude-x"}]})")},
      true);
  TestRoute route("openrouter.ai:443", server.port(), true);
  auto answer = app.send("workspace", "test_ai_provider", {{"provider", "openrouter"}});
  ASSERT_TRUE(answer->ok()) << answer->value().dump();
  // Compares the dumped JSON text, so the field name and the order of the model ids must match
  // exactly.
  EXPECT_EQ(answer->value().dump(), R"({"models":["openai/gpt-5","anthropic/claude-x"]})");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].head.substr(0, 19), "GET /api/v1/models ");
  // The model list request must carry the key as a bearer token.
  EXPECT_NE(requests[1].head.find("\r\nAuthorization: Bearer " + kKey), std::string::npos);
}

TEST(RemoteProviders, ZaiIsProvedByASmallChatRequest) {
  LocalAiApp app;
  app.keychain->put("glm-coding-plan-api-key", kKey);
  // The first check gets the 200 and passes; the second gets the 401, which the server would keep
  // repeating for any later request because the last reply repeats.
  ScriptedHttpServer server(
      {ScriptedReply::status(200, R"({"choices":[]})"), ScriptedReply::status(401, "{}")}, true);
  TestRoute route("api.z.ai:443", server.port(), true);
  auto answer = app.send("workspace", "test_ai_provider", {{"provider", "zai"}});
  ASSERT_TRUE(answer->ok()) << answer->value().dump();
  // Only one request is made, yet two model names come back, so the list is not fetched from the
  // server.
  EXPECT_EQ(answer->value().dump(), R"({"models":["glm-5.3","glm-5.3-flash"]})");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  // The exact body, byte for byte: a short non-streamed chat to the flash model with thinking
  // disabled and at most 16 tokens.
  EXPECT_EQ(
      requests[0].body,
      R"({"max_tokens":16,"messages":[{"content":"ping","role":"user"}],"model":"glm-5.3-flash","stream":false,"thinking":{"type":"disabled"}})");
  EXPECT_NE(requests[0].head.find("\r\nContent-Type: application/json"), std::string::npos);

  // This second check meets the script's 401 and must report the key as rejected.
  EXPECT_EQ(LocalAiApp::code_of(*app.send("workspace", "test_ai_provider", {{"provider", "zai"}})),
            "AI_KEY_REJECTED");
}

}  // namespace
}  // namespace tavro::local_ai
