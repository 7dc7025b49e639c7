// test_ai_provider against loopback model servers.
#include <gtest/gtest.h>

#include <string>

#include "local_ai/local_ai_app.hpp"
#include "local_ai/model_list.hpp"
#include "local_ai/scripted_http_server.hpp"

namespace tavro::local_ai {
namespace {

using testing_support::LocalAiApp;
using testing_support::ScriptedHttpServer;
using testing_support::ScriptedReply;
using testing_support::TestRoute;

TEST(ProviderTest, BuiltInServiceNeedsNoNetwork) {
  LocalAiApp app;
  // The route sends the service's host to an unused loopback port, where any connection would
  // fail. The ok answer therefore shows that the fixed list needs no request.
  TestRoute route("api.tavro.app:443", testing_support::unused_loopback_port());
  auto answer = app.send("workspace", "test_ai_provider", {{"provider", "tavro"}});
  ASSERT_TRUE(answer->ok());
  EXPECT_EQ(answer->value().dump(), R"({"models":["tavro"]})");
  // Provider ids are case-sensitive here too, and a fresh app stores no key for groq, so groq is
  // not configured.
  EXPECT_EQ(
      LocalAiApp::code_of(*app.send("workspace", "test_ai_provider", {{"provider", "Tavro"}})),
      "AI_REQUEST_INVALID");
  EXPECT_EQ(LocalAiApp::code_of(*app.send("workspace", "test_ai_provider", {{"provider", "groq"}})),
            "AI_NOT_CONFIGURED");
}

TEST(ProviderTest, OllamaListFollowsTheNameRules) {
  LocalAiApp app;
  // Only the first two entries survive. The others are a non-string name, a name with a blank, a
  // repeat of the first name and a bare string.
  ScriptedHttpServer server({ScriptedReply::status(200, R"({"models":[
      {"name":"llama3.2:latest"},{"model":"qwen3:8b"},{"name":7,"model":"skipped"},
      {"name":"has blank"},{"name":"llama3.2:latest"},"text"]})")});
  TestRoute route("127.0.0.1:11434", server.port());
  auto answer = app.send("workspace", "test_ai_provider", {{"provider", "ollama"}});
  ASSERT_TRUE(answer->ok()) << answer->value().dump();
  EXPECT_EQ(answer->value().dump(), R"({"models":["llama3.2:latest","qwen3:8b"]})");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  // The probe is a GET on the tags path that asks for JSON. The test command answers directly and
  // sends no window events.
  EXPECT_EQ(requests[0].head.substr(0, 14), "GET /api/tags ");
  EXPECT_NE(requests[0].head.find("\r\nAccept: application/json"), std::string::npos);
  EXPECT_TRUE(app.platform.events("workspace").empty());
}

TEST(ProviderTest, ListBodyBoundAndBrokenReplies) {
  // A JSON body of exactly n bytes.
  const auto body_of_size = [](std::size_t n) {
    // The frame is 31 bytes. For n = 40, nine "p" go in before the closing quote of "pad", so the
    // body stays valid JSON at exactly n bytes. n must not be below 31.
    const std::string frame = R"({"data":[{"id":"m1"}],"pad":""})";
    std::string body = frame;
    body.insert(body.size() - 2, std::string(n - frame.size(), 'p'));
    return body;
  };
  struct Case {
    const char* name;
    ScriptedReply reply;
    std::string expected;  // the reply, or the error code
  };
  std::vector<Case> cases;
  cases.push_back({"exactly the bound", ScriptedReply::status(200, body_of_size(kMaxModelListBody)),
                   R"({"models":["m1"]})"});
  // One byte over the bound fails with AI_TOO_LARGE, even though the body is still valid JSON.
  cases.push_back({"one byte more", ScriptedReply::status(200, body_of_size(kMaxModelListBody + 1)),
                   "AI_TOO_LARGE"});
  cases.push_back({"not json", ScriptedReply::status(200, "<html>"), "AI_INVALID_RESPONSE"});
  cases.push_back(
      {"broken off", ScriptedReply::cut({R"({"data":[)"}, "application/json"), "AI_INTERRUPTED"});
  cases.push_back(
      {"refused", ScriptedReply::status(404, "model not found"), "AI_MODEL_UNAVAILABLE"});
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh app and server, so one case's requests and keychain state cannot
    // reach another.
    LocalAiApp app;
    ScriptedHttpServer server({c.reply});
    TestRoute route("127.0.0.1:1234", server.port());
    auto answer = app.send("workspace", "test_ai_provider", {{"provider", "lmstudio"}});
    EXPECT_EQ(answer->ok() ? answer->value().dump() : LocalAiApp::code_of(*answer), c.expected);
  }
}

TEST(ProviderTest, LocalServerNotRunning) {
  LocalAiApp app;
  // Nothing listens on the port, so the refused connection is reported with the server's label.
  TestRoute route("127.0.0.1:11434", testing_support::unused_loopback_port());
  auto answer = app.send("workspace", "test_ai_provider", {{"provider", "ollama"}});
  ASSERT_FALSE(answer->ok());
  EXPECT_EQ(answer->value()["code"], "AI_LOCAL_UNREACHABLE");
  EXPECT_EQ(answer->value()["message"], "Ollama läuft gerade nicht auf diesem Computer.");
}

}  // namespace
}  // namespace tavro::local_ai
