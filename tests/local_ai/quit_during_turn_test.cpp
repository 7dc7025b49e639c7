// The program ends while a model streams a long answer: the end stops the turn as
// `cancel_local_ai` does, the pages hear its last text and "cancelled" before they are asked to
// write, and the runtime lets go within the end's bound instead of waiting for the stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "local_ai/local_ai_app.hpp"
#include "local_ai/scripted_http_server.hpp"
#include "platform/fake/fake_desktop.hpp"
#include "windows/quit.hpp"

namespace tavro::local_ai {
namespace {

using testing_support::kRequestA;
using testing_support::LocalAiApp;
using testing_support::ScriptedHttpServer;
using testing_support::ScriptedReply;
using testing_support::TestRoute;
using namespace std::chrono_literals;

std::string ndjson_text(const std::string& text) {
  return nlohmann::json{{"message", {{"role", "assistant"}, {"content", text}}}, {"done", false}}
             .dump() +
         "\n";
}

TEST(QuitDuringTurn, TheStreamStopsAndThePagesWriteAfterItsLastEvent) {
  LocalAiApp app;
  auto end_requests = std::make_shared<platform::FakeEndRequests>();
  app.app.manage<platform::EndRequests>(end_requests);
  // A word every 100 ms for a minute.
  std::vector<std::string> pieces(600, ndjson_text("Wort "));
  ScriptedHttpServer server({ScriptedReply::stream(pieces, "application/x-ndjson", 100ms)});
  TestRoute route("127.0.0.1:11434", server.port());
  ASSERT_TRUE(
      app.send("workspace", "start_local_ai", LocalAiApp::question(kRequestA, "ollama", "llama3.2"))
          ->ok());
  ASSERT_TRUE(app.platform.pump_until([&] { return !app.local_ai_events().empty(); }, 20s));

  const auto ended_at = std::chrono::steady_clock::now();
  app.platform.post([&] { windows::request_quit(app.app, windows::QuitCause::kMenu); });
  const platform::EmittedEvent flush{std::string(windows::kFlushEvent), "null"};
  const auto asked = [&] {
    const auto all = app.platform.events("workspace");
    return std::find(all.begin(), all.end(), flush) != all.end();
  };
  // The end's timers run on the fake clock, moved on as real time passes.
  while (!asked() && std::chrono::steady_clock::now() - ended_at < 10s) {
    app.platform.pump();
    end_requests->advance(windows::kRunStopPoll);
    std::this_thread::sleep_for(windows::kRunStopPoll / 4);
  }
  ASSERT_TRUE(asked());
  // Loose bound: the flag is read every 80 ms; the rest is thread hand-over on a busy machine.
  EXPECT_LT(std::chrono::steady_clock::now() - ended_at, 3s);
  EXPECT_EQ(app.runs(), 0u);

  // Text, then "cancelled", then the request to write; nothing of the turn after it.
  const auto all = app.platform.events("workspace");
  const auto at_flush = std::find(all.begin(), all.end(), flush);
  std::vector<nlohmann::json> before;
  for (auto event = all.begin(); event != at_flush; ++event) {
    if (event->event == "tavro:local-ai")
      before.push_back(nlohmann::json::parse(event->payload_json));
  }
  ASSERT_GE(before.size(), 2u);
  EXPECT_EQ(before.back()["kind"], "cancelled");
  EXPECT_EQ(before.back()["code"], "AI_CANCELLED");
  for (std::size_t i = 0; i + 1 < before.size(); ++i) EXPECT_EQ(before[i]["kind"], "text");
  EXPECT_EQ(app.local_ai_events().size(), before.size());

  // Both pages wrote: the program ends with status 0, and nothing holds the runtime.
  app.send("workspace", "workspace_flushed");
  app.send("bar", "workspace_flushed");
  EXPECT_EQ(app.platform.exit_status(), 0);
  EXPECT_TRUE(app.runtime->stop(1s));
}

}  // namespace
}  // namespace tavro::local_ai
