// Model turns end to end over loopback servers that speak the OpenAI-compatible stream
// (LM Studio) and Ollama's line stream.
#include "local_ai/turn_runner.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "local_ai/local_ai_app.hpp"
#include "local_ai/scripted_http_server.hpp"
#include "local_ai/turn_arguments.hpp"

namespace tavro::local_ai {
namespace {

using testing_support::kRequestA;
using testing_support::kRequestB;
using testing_support::kRequestC;
using testing_support::LocalAiApp;
using testing_support::ScriptedHttpServer;
using testing_support::ScriptedReply;
using testing_support::TestRoute;
using Ms = std::chrono::milliseconds;

// Host:port strings for the two local providers; each test routes one of them to its scripted
// server's port through TestRoute.
constexpr const char* kLmStudio = "127.0.0.1:1234";
constexpr const char* kOllama = "127.0.0.1:11434";

// One SSE data event carrying a text delta, ended by a CRLF blank line, while sse_finish ends with
// LF, so both line endings reach the parser.
std::string sse_text(const std::string& text) {
  return "data: " + nlohmann::json{{"choices", {{{"delta", {{"content", text}}}}}}}.dump() +
         "\r\n\r\n";
}
std::string sse_finish(const std::string& reason) {
  return "data: " +
         nlohmann::json{
             {"choices", {{{"delta", nlohmann::json::object()}, {"finish_reason", reason}}}}}
             .dump() +
         "\n\n";
}
// One line of an unfinished line-stream reply; ndjson_done closes the stream with done_reason
// stop.
std::string ndjson_text(const std::string& text) {
  return nlohmann::json{{"message", {{"role", "assistant"}, {"content", text}}}, {"done", false}}
             .dump() +
         "\n";
}
std::string ndjson_done() {
  return R"({"done":true,"done_reason":"stop"})"
         "\n";
}

// Joins the text of text events only, so the closing event adds nothing.
std::string texts_of(const std::vector<nlohmann::json>& events) {
  std::string joined;
  for (const auto& event : events) {
    if (event["kind"] == "text") joined += event["text"].get<std::string>();
  }
  return joined;
}

// Every event of the turn before its closing event is text; the closing event is last.
void expect_one_closing_event_last(const std::vector<nlohmann::json>& events) {
  ASSERT_FALSE(events.empty());
  for (std::size_t i = 0; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i]["kind"], "text") << events[i].dump();
    EXPECT_FALSE(events[i].contains("turn"));
  }
  EXPECT_TRUE(LocalAiApp::is_closing(events.back()));
}

TEST(TurnRunner, StreamsAnOpenAiCompatibleReplyToEveryWindow) {
  LocalAiApp app;
  const std::string long_piece(200, 'x');
  // The first event is split after its "data: " prefix (substr(6) drops the same prefix from the
  // next chunk), and a comment line sits between events. The pieces must still join to "Hallo
  // Welt" followed by 200 x.
  ScriptedHttpServer server({ScriptedReply::stream(
      {"data: ", sse_text("Hallo").substr(6), ": keep-alive\n\n", sse_text(" Welt"),
       sse_text(long_piece), sse_finish("stop"), "data: [DONE]\n\n"},
      "text/event-stream", Ms(30))});
  TestRoute route(kLmStudio, server.port());

  auto answer =
      app.send("bar", "start_local_ai", LocalAiApp::question(kRequestA, "lmstudio", "qwen3-8b"));
  ASSERT_TRUE(answer->ok()) << answer->value().dump();
  const auto closing = app.wait_for_close(kRequestA);
  ASSERT_EQ(closing["kind"], "done") << closing.dump();
  // finishReason comes from the sse_finish event, and toolCalls is empty because no tool-call
  // deltas were sent.
  EXPECT_EQ(closing["turn"], nlohmann::json::parse(R"({"toolCalls":[],"finishReason":"stop"})"));

  const auto events = app.local_ai_events("workspace");
  expect_one_closing_event_last(events);
  EXPECT_EQ(texts_of(events), "Hallo Welt" + long_piece);
  // The bar window that started the turn and the workspace window receive the same events; runs()
  // at 0 shows the closed turn left no registered run.
  EXPECT_EQ(app.local_ai_events("bar"), events);
  EXPECT_EQ(app.runs(), 0u);

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& request = requests[0];
  // 30 characters reach the request line up to "HTTP" and leave the version open.
  EXPECT_EQ(request.head.substr(0, 30), "POST /v1/chat/completions HTTP");
  EXPECT_NE(request.head.find("\r\nAccept: text/event-stream"), std::string::npos);
  EXPECT_NE(request.head.find("\r\nContent-Type: application/json"), std::string::npos);
  EXPECT_NE(request.head.find("\r\nUser-Agent: Tavro/"), std::string::npos);
  // A local provider takes no key, so the request carries no Authorization header.
  EXPECT_FALSE(request.has_header("Authorization"));
  EXPECT_FALSE(request.has_header("Expect"));
  const auto body = nlohmann::json::parse(request.body);
  EXPECT_EQ(body["model"], "qwen3-8b");
  EXPECT_EQ(body["stream"], true);
}

TEST(TurnRunner, OllamaLinesAndARetryWithoutImages) {
  LocalAiApp app;
  // The first reply is a 400 saying the model takes no image input. The runner then sends a second
  // request whose messages no longer carry images, and that reply streams the text.
  ScriptedHttpServer server(
      {ScriptedReply::status(400, R"({"error":"this model does not support image input"})"),
       ScriptedReply::stream({ndjson_text("Ein "), ndjson_text("Bild"), ndjson_done()},
                             "application/x-ndjson")});
  TestRoute route(kOllama, server.port());

  auto args = LocalAiApp::question(kRequestA, "ollama", "llama3.2");
  args["messages"][0]["images"] = {{{"mime", "image/png"}, {"data", std::string(16, 'A')}}};
  auto answer = app.send("workspace", "start_local_ai", args);
  ASSERT_TRUE(answer->ok()) << answer->value().dump();
  const auto closing = app.wait_for_close(kRequestA);
  ASSERT_EQ(closing["kind"], "done") << closing.dump();
  EXPECT_EQ(texts_of(app.local_ai_events()), "Ein Bild");

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[0].head.find("POST /api/chat "), std::string::npos);
  EXPECT_NE(requests[0].head.find("\r\nAccept: application/x-ndjson"), std::string::npos);
  EXPECT_TRUE(nlohmann::json::parse(requests[0].body)["messages"][0].contains("images"));
  EXPECT_FALSE(nlohmann::json::parse(requests[1].body)["messages"][0].contains("images"));
}

TEST(TurnRunner, EndingsOfBrokenAndRefusedReplies) {
  struct Case {
    const char* name;
    ScriptedReply reply;
    std::string kind;
    std::string code;  // of error events; the finish reason of done events
  };
  std::vector<Case> cases;
  // A connection cut after some text ends as done with finish reason length, keeping the text.
  cases.push_back({"drop after text", ScriptedReply::cut({sse_text("Teil")}, "text/event-stream"),
                   "done", "length"});
  // Broken off inside the next event: the unfinished event is dropped, the text is kept.
  cases.push_back({"drop inside an event after text",
                   ScriptedReply::cut({sse_text("Teil"), "data: {\"choi"}, "text/event-stream"),
                   "done", "length"});
  // A cut before any text is an AI_INTERRUPTED error rather than a done turn.
  cases.push_back({"drop before text", ScriptedReply::cut({": ping\n\n"}, "text/event-stream"),
                   "error", "AI_INTERRUPTED"});
  // A stream that ends cleanly without any text closes as AI_EMPTY.
  cases.push_back({"no text at all",
                   ScriptedReply::stream({"data: [DONE]\n\n"}, "text/event-stream"), "error",
                   "AI_EMPTY"});
  // substr(0, 45) drops exactly the line ending, since "data: " plus the 39-character JSON is 45
  // bytes. The turn still closes as done, and its finish reason goes unchecked.
  cases.push_back(
      {"last block unterminated",
       ScriptedReply::stream({sse_text("A"), sse_text("B").substr(0, 45)}, "text/event-stream"),
       "done", ""});
  // The HTTP status decides the code: 429 gives AI_RATE_LIMITED and 302 gives AI_REJECTED.
  cases.push_back({"rate limit", ScriptedReply::status(429, "{}"), "error", "AI_RATE_LIMITED"});
  cases.push_back({"redirect", ScriptedReply::status(302, ""), "error", "AI_REJECTED"});
  // An error object inside the stream with type overloaded_error closes the turn as AI_OVERLOADED.
  cases.push_back({"error object",
                   ScriptedReply::stream({R"(data: {"error":{"type":"overloaded_error"}})"
                                          "\n\n"},
                                         "text/event-stream"),
                   "error", "AI_OVERLOADED"});
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    LocalAiApp app;
    ScriptedHttpServer server({c.reply});
    TestRoute route(kLmStudio, server.port());
    auto answer = app.send("workspace", "start_local_ai",
                           LocalAiApp::question(kRequestA, "lmstudio", "local-model"));
    ASSERT_TRUE(answer->ok());
    const auto closing = app.wait_for_close(kRequestA);
    EXPECT_EQ(closing["kind"], c.kind) << closing.dump();
    if (c.kind == "error") {
      EXPECT_EQ(closing["code"], c.code);
    } else if (!c.code.empty()) {
      EXPECT_EQ(closing["turn"]["finishReason"], c.code);
    }
    // Whatever the ending, every case has exactly one closing event, it comes last, and no run is
    // left registered.
    expect_one_closing_event_last(app.local_ai_events());
    EXPECT_EQ(app.runs(), 0u);
  }
}

TEST(TurnRunner, CancelWhileTheServerNeverAnswers) {
  LocalAiApp app;
  // The silent reply never answers, so only cancellation can end this turn.
  ScriptedHttpServer server({ScriptedReply::silent()});
  TestRoute route(kOllama, server.port());
  ASSERT_TRUE(
      app.send("workspace", "start_local_ai", LocalAiApp::question(kRequestA, "ollama", "llama3.2"))
          ->ok());
  // Waiting for the request to arrive makes the cancel hit a request in flight, not one still
  // being set up.
  ASSERT_TRUE(app.platform.pump_until([&] { return !server.requests().empty(); }));

  const auto cancelled_at = std::chrono::steady_clock::now();
  auto cancel = app.send("bar", "cancel_local_ai", {{"requestId", kRequestA}});
  ASSERT_TRUE(cancel->ok());
  // The cancel command is answered on the main thread rather than waiting for the worker to
  // finish.
  EXPECT_TRUE(cancel->answered_on_main_thread());
  const auto closing = app.wait_for_close(kRequestA);
  // Loose bound: the flag is read every 80 ms; the rest is thread hand-over on a busy machine.
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled_at, std::chrono::seconds(3));
  // The cancelled event is the only event: no text arrived, and no error event follows the
  // cancellation.
  EXPECT_EQ(app.local_ai_events(),
            std::vector<nlohmann::json>{nlohmann::json::parse(
                std::string(R"({"requestId":")") + kRequestA +
                R"(","kind":"cancelled","message":"Abgebrochen.","code":"AI_CANCELLED"})")});
  EXPECT_EQ(app.runs(), 0u);

  // An identifier that does not run: null, nothing changes.
  EXPECT_TRUE(app.send("bar", "cancel_local_ai", {{"requestId", "nope"}})->ok());
}

// Two turns may run at once. A third id, or a second start of an id already running, is refused
// with TASK_RUNNING.
TEST(TurnRunner, AtMostTwoRunsAndASlotFreesWhenATurnEnds) {
  LocalAiApp app;
  ScriptedHttpServer server({ScriptedReply::silent()});
  TestRoute route(kLmStudio, server.port());
  for (const char* id : {kRequestA, kRequestB}) {
    ASSERT_TRUE(
        app.send("workspace", "start_local_ai", LocalAiApp::question(id, "lmstudio", "m"))->ok());
  }
  auto third =
      app.send("workspace", "start_local_ai", LocalAiApp::question(kRequestC, "lmstudio", "m"));
  EXPECT_EQ(LocalAiApp::code_of(*third), "TASK_RUNNING");
  auto again =
      app.send("workspace", "start_local_ai", LocalAiApp::question(kRequestA, "lmstudio", "m"));
  EXPECT_EQ(LocalAiApp::code_of(*again), "TASK_RUNNING");

  // Cancelling A and waiting for its close frees a slot, so the earlier refused C is then
  // admitted.
  ASSERT_TRUE(app.send("workspace", "cancel_local_ai", {{"requestId", kRequestA}})->ok());
  EXPECT_EQ(app.wait_for_close(kRequestA)["kind"], "cancelled");
  auto admitted =
      app.send("workspace", "start_local_ai", LocalAiApp::question(kRequestC, "lmstudio", "m"));
  EXPECT_TRUE(admitted->ok()) << admitted->value().dump();
  for (const char* id : {kRequestB, kRequestC}) {
    ASSERT_TRUE(app.send("workspace", "cancel_local_ai", {{"requestId", id}})->ok());
    EXPECT_EQ(app.wait_for_close(id)["kind"], "cancelled");
  }
}

TEST(TurnRunner, AnEndingTurnLeavesAnotherRunsEntryAlone) {
  LocalAiApp app;
  TestRoute route(kOllama, testing_support::unused_loopback_port());
  auto input = check_local_ai_arguments({.request_id = kRequestA,
                                         .system = "s",
                                         .input = "u",
                                         .provider = "ollama",
                                         .model = "llama3.2",
                                         .effort = "low",
                                         .max_tokens = 1024});
  ASSERT_TRUE(input.ok());
  // A newer run is registered under the same id before the old turn runs, as if the id had been
  // started again.
  const app::RunHandle newer;
  (*app.native->run_registry.lock())->emplace(kRequestA, newer);

  AiTurnJob old_turn{.input = std::move(*input), .key = std::nullopt, .handle = {}};
  // The old turn's own handle is cancelled before it runs; the route points at an unused port.
  old_turn.handle.cancel();
  run_ai_turn(app.app, std::move(old_turn));

  auto registry = app.native->run_registry.lock();
  ASSERT_TRUE((*registry)->contains(kRequestA));
  // The entry under kRequestA still holds the newer handle's cancelled flag, so the ending old
  // turn did not remove or overwrite it.
  EXPECT_EQ((*registry)->at(kRequestA).cancelled, newer.cancelled);
}

TEST(TurnRunner, KeysAreReadOnlyForProvidersThatTakeThem) {
  LocalAiApp app;
  // Ten "k" characters are not accepted as a key, so the start is refused with AI_NOT_CONFIGURED
  // before any run begins.
  app.keychain->put("ai-key-openai", std::string(10, 'k'));  // not a usable key
  auto missing =
      app.send("workspace", "start_local_ai", LocalAiApp::question(kRequestA, "openai", "gpt-5"));
  EXPECT_EQ(LocalAiApp::code_of(*missing), "AI_NOT_CONFIGURED");
  // When reading the keychain fails, the start is refused with KEYCHAIN_UNAVAILABLE, not
  // AI_NOT_CONFIGURED.
  app.keychain->set_failing(InMemoryKeychain::Operation::kRead, true);
  auto failing =
      app.send("workspace", "start_local_ai", LocalAiApp::question(kRequestA, "openai", "gpt-5"));
  EXPECT_EQ(LocalAiApp::code_of(*failing), "KEYCHAIN_UNAVAILABLE");
  EXPECT_EQ(app.runs(), 0u);

  // A local server with a key lying around: no key is read and the turn starts.
  const auto reads = app.keychain->calls(InMemoryKeychain::Operation::kRead);
  ScriptedHttpServer server(
      {ScriptedReply::stream({ndjson_text("ok"), ndjson_done()}, "application/x-ndjson")});
  TestRoute route(kOllama, server.port());
  ASSERT_TRUE(
      app.send("workspace", "start_local_ai", LocalAiApp::question(kRequestB, "ollama", "m"))
          ->ok());
  EXPECT_EQ(app.wait_for_close(kRequestB)["kind"], "done");
  // The local provider turn left the keychain read count unchanged.
  EXPECT_EQ(app.keychain->calls(InMemoryKeychain::Operation::kRead), reads);
  // Two events, one text and one done, both from the local turn; the refused starts sent nothing.
  EXPECT_EQ(app.platform.events("workspace").size(), 2u);  // no event for the refused starts
}

TEST(TurnRunner, LocalServerNotRunning) {
  LocalAiApp app;
  // Nothing listens on the port, so the turn closes with AI_LOCAL_UNREACHABLE and a German message
  // naming the local server.
  TestRoute route(kLmStudio, testing_support::unused_loopback_port());
  ASSERT_TRUE(
      app.send("workspace", "start_local_ai", LocalAiApp::question(kRequestA, "lmstudio", "m"))
          ->ok());
  const auto closing = app.wait_for_close(kRequestA);
  EXPECT_EQ(closing["code"], "AI_LOCAL_UNREACHABLE");
  EXPECT_EQ(closing["message"], "LM Studio läuft gerade nicht auf diesem Computer.");
}

TEST(StartLocalAi, RecordReadingFailuresAreArgumentRejections) {
  LocalAiApp app;
  auto args = LocalAiApp::question(kRequestA, "ollama", "m");
  // An unknown field in a message makes reading the messages record fail, and the answer is a
  // plain string naming the argument and the command.
  args["messages"][0]["colour"] = "blue";
  auto answer = app.send("workspace", "start_local_ai", args);
  ASSERT_FALSE(answer->ok());
  ASSERT_TRUE(answer->value().is_string()) << answer->value().dump();
  EXPECT_EQ(answer->value().get<std::string>().rfind(
                "invalid args `messages` for command `start_local_ai`: ", 0),
            0u)
      << answer->value();

  // This id fails the request-id check, which is answered with AI_REQUEST_INVALID.
  auto bad_id = LocalAiApp::question("8a6e08042bd04672b79dd97358571aa1", "ollama", "m");
  EXPECT_EQ(LocalAiApp::code_of(*app.send("workspace", "start_local_ai", bad_id)),
            "AI_REQUEST_INVALID");
  // Neither refused start produced any event in the workspace window.
  EXPECT_TRUE(app.platform.events("workspace").empty());
}

}  // namespace
}  // namespace tavro::local_ai
