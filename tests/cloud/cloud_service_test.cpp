// The cloud commands against a stand-in cloud service: scripted HTTPS servers on loopback with
// the test authority, reached under the public test host names.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "local_ai/local_ai_app.hpp"
#include "local_ai/scripted_http_server.hpp"
#include "store/session_store.hpp"

namespace tavro::testing_support {
namespace {

using namespace std::chrono_literals;

// The origins the commands are expected to check against. The fixture stores kLogin with a
// trailing slash added.
constexpr const char* kApi = "https://api.tavro.app";
constexpr const char* kLogin = "https://login.tavro.app";
constexpr const char* kTaskId = "0f8fad5b-d9cb-469f-a165-70867728950e";
// Every host and port of the client goes to the test server.
constexpr const char* kAnyHost = ":";

// A LocalAiApp preconfigured with both cloud base addresses, with helpers that read back the
// events the platform recorded for a window.
struct CloudApp : LocalAiApp {
  CloudApp() {
    // The settings lock is held for the rest of the constructor. The login URL gets a trailing
    // slash here, while sign_in sends an uppercase host and get_session no slash, and both are
    // expected to match it.
    auto settings = native->settings.lock();
    (*settings)->api_url = kApi;
    (*settings)->supabase_url = std::string(kLogin) + "/";
  }

  // Parses the payload of every "tavro:task-event" on the window, in arrival order, and skips all
  // other events.
  std::vector<nlohmann::json> task_events(const std::string& window = "workspace") const {
    std::vector<nlohmann::json> out;
    for (const auto& event : platform.events(window)) {
      if (event.event == "tavro:task-event")
        out.push_back(nlohmann::json::parse(event.payload_json));
    }
    return out;
  }

  // Counts "tavro:session-updated" events on the bar window; each comparison adds 0 or 1.
  std::size_t session_events() const {
    std::size_t count = 0;
    for (const auto& event : platform.events("bar"))
      count += event.event == "tavro:session-updated";
    return count;
  }

  // Stores a session whose only field is the access token. Because this helper returns void, a
  // failed ASSERT only leaves the helper and does not stop the calling test.
  void sign_in(const std::string& token = "tok-1") {
    auto answer = send("workspace", "set_session",
                       {{"session", nlohmann::json{{"access_token", token}}.dump()},
                        {"supabaseUrl", "https://LOGIN.tavro.app"}});
    ASSERT_TRUE(answer->ok()) << answer->value().dump();
  }

  // Waits until a terminal event of the request arrived; returns all its events.
  std::vector<nlohmann::json> wait_for_end(const std::string& request_id,
                                           std::chrono::milliseconds timeout = 20s) {
    std::vector<nlohmann::json> mine;
    // Each poll pumps and then rebuilds the list from scratch, since task_events returns every
    // event recorded so far. It stops once the request's latest event is "done" or "error". The
    // pump_until result is ignored, so on a timeout the events received so far are returned.
    platform.pump_until(
        [&] {
          platform.pump();
          mine.clear();
          for (auto& event : task_events()) {
            if (event["requestId"] == request_id) mine.push_back(event);
          }
          return !mine.empty() && (mine.back()["event"]["type"] == "done" ||
                                   mine.back()["event"]["type"] == "error");
        },
        timeout);
    return mine;
  }

  // Builds start_task arguments with a fixed prompt, an empty context and the api origin. Tests
  // erase or add fields on the result.
  static nlohmann::json task_request(const std::string& request_id) {
    return {{"request",
             {{"requestId", request_id},
              {"prompt", "Erkläre DNA"},
              {"context", nlohmann::json::array()}}},
            {"expectedOrigin", kApi}};
  }
};

// The expectedOrigin follows the service: "api" maps to kApi and any other name to kLogin. Headers
// or a body left as nullptr go out as JSON null.
nlohmann::json cloud_args(std::string method, std::string path, nlohmann::json headers = nullptr,
                          nlohmann::json body = nullptr, std::string service = "api") {
  const char* origin = service == "api" ? kApi : kLogin;
  return {{"service", std::move(service)}, {"path", std::move(path)},
          {"method", std::move(method)},   {"expectedOrigin", origin},
          {"body", std::move(body)},       {"headers", std::move(headers)}};
}

// Builds one server-sent event record with LF line ends and a closing blank line. For example,
// sse(3, "{}") gives "id: <kTaskId>:3\ndata: {}\n\n", which is the "taskId:sequence" id form that
// resume cursors use.
std::string sse(int sequence, const std::string& event) {
  return "id: " + std::string(kTaskId) + ":" + std::to_string(sequence) + "\ndata: " + event +
         "\n\n";
}

// The lowercase "put" goes out on the wire as PUT. The caller's Authorization is forwarded and a
// User-Agent is added, but no Expect header is sent.
TEST(CloudRequest, SendsAllowedHeadersAndNothingOfItsOwn) {
  ScriptedHttpServer server({ScriptedReply::status(404, R"({"error":"missing"})")}, true);
  TestRoute route(kAnyHost, server.port(), true);
  CloudApp app;
  auto answer = app.send(
      "bar", "cloud_request",
      cloud_args("put", "/v1/account/retention",
                 {{"Authorization", "Bearer page"}, {"Content-Type", "text/plain"}}, "30"));
  ASSERT_TRUE(answer->ok()) << answer->value().dump();
  // A 404 comes back as an ordinary answer carrying the status and body, not as an error code. Of
  // the reply headers, only content-type is passed back.
  EXPECT_EQ(answer->value()["status"], 404);
  EXPECT_EQ(answer->value()["body"], R"({"error":"missing"})");
  EXPECT_EQ(answer->value()["headers"], (nlohmann::json{{"content-type", "application/json"}}));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].head.starts_with("PUT /v1/account/retention HTTP/1.1"));
  EXPECT_NE(requests[0].head.find("Authorization: Bearer page"), std::string::npos);
  EXPECT_NE(requests[0].head.find("User-Agent: Tavro/0.1"), std::string::npos);
  EXPECT_FALSE(requests[0].has_header("expect"));
  EXPECT_EQ(requests[0].body, "30");

  // A body without a content type gets none.
  auto untyped = app.send("bar", "cloud_request",
                          cloud_args("POST", "/rest/v1/notes", nullptr, "{}", "supabase"));
  // This second call is the server's second recorded request, hence index 1.
  ASSERT_TRUE(untyped->ok());
  EXPECT_FALSE(server.requests()[1].has_header("content-type"));
}

TEST(CloudRequest, RefusedHeadersSendNothing) {
  ScriptedHttpServer server({ScriptedReply::status(200, "{}")}, true);
  TestRoute route(kAnyHost, server.port(), true);
  CloudApp app;
  struct Case {
    nlohmann::json headers;
    std::string code;
  };
  // Cookie and x-api-key are not forwarded, and neither is an 8193-character value or any CR or
  // LF. A \x01 byte passes the header check but still fails as NETWORK_ERROR without sending
  // anything.
  const Case cases[] = {
      {{{"cookie", "a=b"}}, "HEADER_DENIED"},
      {{{"x-api-key", "k"}}, "HEADER_DENIED"},
      {{{"accept", std::string(8193, 'a')}}, "HEADER_DENIED"},
      {{{"accept", "a\nInjected: 1"}}, "HEADER_DENIED"},
      {{{"accept", "a\rb"}}, "HEADER_DENIED"},
      {{{"accept", std::string("a\x01") + "b"}}, "NETWORK_ERROR"},
  };
  for (const auto& c : cases) {
    auto answer = app.send("workspace", "cloud_request", cloud_args("GET", "/v1/usage", c.headers));
    EXPECT_EQ(CloudApp::code_of(*answer), c.code) << c.headers.dump();
  }
  // "/nowhere" is no allowed route, yet the 2'097'153-byte body gives REQUEST_SIZE, so size is
  // judged before the route.
  auto oversize = app.send("workspace", "cloud_request",
                           cloud_args("GET", "/nowhere", nullptr, std::string(2'097'153, 'x')));
  EXPECT_EQ(CloudApp::code_of(*oversize), "REQUEST_SIZE");
  auto other_origin = cloud_args("GET", "/v1/usage");
  // Only the trailing slash differs from kApi, and the command compares expectedOrigin exactly.
  other_origin["expectedOrigin"] = "https://api.tavro.app/";
  EXPECT_EQ(CloudApp::code_of(*app.send("workspace", "cloud_request", other_origin)),
            "NATIVE_ORIGIN_MISMATCH");
  EXPECT_TRUE(server.requests().empty());
  // Exactly 2'097'152 bytes is accepted and arrives whole, so the limit is inclusive.
  auto at_limit = app.send("workspace", "cloud_request",
                           cloud_args("POST", "/v1/tasks", nullptr, std::string(2'097'152, 'x')));
  EXPECT_TRUE(at_limit->ok());
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].body.size(), 2'097'152u);
}

TEST(CloudRequest, ReplyLimitsAndShapes) {
  ScriptedReply announced_too_long;
  announced_too_long.head =
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 4194305\r\n\r\n";
  ScriptedReply redirect;
  redirect.head =
      "HTTP/1.1 302 Found\r\nLocation: https://elsewhere.example/\r\nContent-Length: 0\r\n"
      "X-Request-Id: r-1\r\nContent-Range: bytes \xC3\xA4\r\nConnection: close\r\n\r\n";
  ScriptedHttpServer server(
      {announced_too_long,
       ScriptedReply::stream({std::string(4'194'304, 'a'), "b"}, "application/json"),
       ScriptedReply::status(200, std::string(10'000'000, 'e')),
       ScriptedReply::stream({std::string(4'194'305, 'e')}, "application/json"), redirect,
       ScriptedReply::status(200, "\xFF"), ScriptedReply::status(200, "")},
      true);
  TestRoute route(kAnyHost, server.port(), true);
  CloudApp app;
  const auto code = [&](nlohmann::json args) {
    return CloudApp::code_of(*app.send("workspace", "cloud_request", std::move(args)));
  };
  // The first reply announces 4'194'305 bytes and is refused. The second streams 4'194'304 + 1 =
  // 4'194'305 bytes without an announced length and is refused the same way.
  EXPECT_EQ(code(cloud_args("GET", "/v1/usage")), "RESPONSE_SIZE");
  EXPECT_EQ(code(cloud_args("GET", "/v1/usage")), "RESPONSE_SIZE");
  // The export route accepts a 10'000'000-byte reply, and the lowercase "get" is accepted here.
  auto exported = app.send("workspace", "cloud_request", cloud_args("get", "/v1/account/export"));
  ASSERT_TRUE(exported->ok());
  EXPECT_EQ(exported->value()["body"].get_ref<const std::string&>().size(), 10'000'000u);
  // The export path with a query and a streamed 4'194'305-byte reply is expected to give
  // RESPONSE_SIZE.
  EXPECT_EQ(code(cloud_args("GET", "/v1/account/export?full=1")), "RESPONSE_SIZE");
  // The 302 is not followed. Location, Connection and the non-ASCII Content-Range are dropped, and
  // only x-request-id is passed back.
  auto redirected = app.send("workspace", "cloud_request", cloud_args("GET", "/v1/usage"));
  ASSERT_TRUE(redirected->ok());
  EXPECT_EQ(redirected->value()["status"], 302);
  EXPECT_EQ(redirected->value()["headers"], (nlohmann::json{{"x-request-id", "r-1"}}));
  // This reply is the single byte 0xFF.
  EXPECT_EQ(code(cloud_args("GET", "/v1/usage")), "RESPONSE_FORMAT");
  // A HEAD reply with no content yields an empty string body, not null.
  auto empty = app.send("workspace", "cloud_request",
                        cloud_args("HEAD", "/rest/v1/x", nullptr, nullptr, "supabase"));
  ASSERT_TRUE(empty->ok());
  EXPECT_EQ(empty->value()["body"], "");
  EXPECT_EQ(server.requests().size(), 7u);
}

TEST(CloudBootstrap, ReadsTheConfigurationFromTheWorkspaceOnly) {
  const std::string at_limit = "\"" + std::string(32'766, 'c') + "\"";
  ScriptedReply moved = ScriptedReply::status(301, "{}");
  ScriptedHttpServer server(
      {ScriptedReply::status(200, R"({"auth":{}})", "application/json; charset=utf-8"), moved,
       ScriptedReply::stream({at_limit}, "application/json"),
       ScriptedReply::stream({at_limit, " "}, "application/json"),
       ScriptedReply::status(200, "{}", "text/json")},
      true);
  TestRoute route(kAnyHost, server.port(), true);
  CloudApp app;
  // The bar has no permission for it at all; the command itself refuses it too.
  EXPECT_EQ(CloudApp::code_of(*app.send("bar", "read_cloud_bootstrap", {{"apiUrl", "x"}})),
            "\"Command read_cloud_bootstrap not allowed by ACL\"");
  // An uppercase host and a trailing slash in apiUrl are accepted. A charset parameter on
  // application/json is accepted, and the reply passes back status, content-type and the raw body
  // text.
  auto config =
      app.send("workspace", "read_cloud_bootstrap", {{"apiUrl", "https://API.tavro.app/"}});
  ASSERT_TRUE(config->ok()) << config->value().dump();
  EXPECT_EQ(
      config->value().dump(),
      R"({"status":200,"headers":{"content-type":"application/json; charset=utf-8"},"body":"{\"auth\":{}}"})");
  const auto code = [&] {
    return CloudApp::code_of(*app.send("workspace", "read_cloud_bootstrap", {{"apiUrl", kApi}}));
  };
  EXPECT_EQ(code(), "BOOTSTRAP_REDIRECT");
  EXPECT_EQ(code(), "OK");
  EXPECT_EQ(code(), "BOOTSTRAP_SIZE");
  EXPECT_EQ(code(), "BOOTSTRAP_CONTENT_TYPE");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 5u);
  // The bootstrap is fetched from the fixed path /v1/config and asks for JSON.
  EXPECT_TRUE(requests[0].head.starts_with("GET /v1/config HTTP/1.1"));
  EXPECT_NE(requests[0].head.find("Accept: application/json"), std::string::npos);
}

TEST(CloudSession, BoundToTheConfiguredLoginOrigin) {
  CloudApp app;
  app.sign_in();
  EXPECT_EQ(app.session_events(), 1u);
  auto stored = app.send("bar", "get_session", {{"supabaseUrl", "https://login.tavro.app"}});
  EXPECT_EQ(stored->value(), R"({"access_token":"tok-1"})");
  // The session file starts with a marker and never contains the token in plain text.
  const std::string file = read_file(app.data_folder() / "session.enc");
  EXPECT_TRUE(file.starts_with("TAVRO\x01"));
  EXPECT_EQ(file.find("tok-1"), std::string::npos);

  // Asking for another origin yields null rather than an error.
  EXPECT_TRUE(app.send("bar", "get_session", {{"supabaseUrl", "https://other.tavro.app"}})
                  ->value()
                  .is_null());
  EXPECT_EQ(
      CloudApp::code_of(*app.send("bar", "set_session",
                                  {{"session", "{}"}, {"supabaseUrl", "https://other.tavro.app"}})),
      "SESSION_ORIGIN_MISMATCH");
  // A session without supabaseUrl is refused as an origin mismatch.
  EXPECT_EQ(CloudApp::code_of(*app.send("bar", "set_session", {{"session", "{}"}})),
            "SESSION_ORIGIN_MISMATCH");
  // The malformed "{" gives SESSION_INVALID even with no URL, so the JSON is parsed before the
  // origin is compared.
  EXPECT_EQ(CloudApp::code_of(*app.send("bar", "set_session", {{"session", "{"}})),
            "SESSION_INVALID");
  EXPECT_EQ(CloudApp::code_of(
                *app.send("bar", "set_session",
                          {{"session", nullptr}, {"supabaseUrl", "https://other.tavro.app"}})),
            "SESSION_ORIGIN_MISMATCH");
  EXPECT_TRUE(fs::exists(app.data_folder() / "session.enc"));

  // Same host: the pruning keeps the file and says nothing; another host: deleted, announced.
  ASSERT_TRUE(store::prune_session_for_origin(app.app, "workspace").ok());
  EXPECT_TRUE(fs::exists(app.data_folder() / "session.enc"));
  (*app.native->settings.lock())->supabase_url = "https://other.tavro.app";
  ASSERT_TRUE(store::prune_session_for_origin(app.app, "workspace").ok());
  app.platform.pump();
  EXPECT_FALSE(fs::exists(app.data_folder() / "session.enc"));
  EXPECT_EQ(app.session_events(), 2u);

  // Signing out without a file still announces it.
  EXPECT_TRUE(app.send("bar", "set_session", {{"session", nullptr}})->ok());
  EXPECT_EQ(app.session_events(), 3u);
}

TEST(CloudTask, RefusedBeforeAnyRunIsRegistered) {
  CloudApp app;
  auto args = CloudApp::task_request(kRequestA);
  args.erase("expectedOrigin");
  EXPECT_EQ(CloudApp::code_of(*app.send("workspace", "start_task", args)),
            "NATIVE_ORIGIN_MISMATCH");
  EXPECT_EQ(
      CloudApp::code_of(*app.send("workspace", "start_task", CloudApp::task_request(kRequestA))),
      "AUTH_REQUIRED");
  app.sign_in();
  args = CloudApp::task_request(kRequestA);
  // A cursor whose sequence has 50 digits is refused.
  args["resumeAfter"] = std::string(kTaskId) + ":" + std::string(50, '1');
  EXPECT_EQ(CloudApp::code_of(*app.send("workspace", "start_task", args)), "TASK_CURSOR_INVALID");
  EXPECT_EQ(app.runs(), 0u);
}

TEST(CloudTask, ResumesAfterADropWithoutDuplicates) {
  std::vector<std::string> first;
  // The first reply holds the start event and text events 2 to 20, then breaks.
  first.push_back(sse(1, R"({"type":"start","taskId":")" + std::string(kTaskId) + "\"}"));
  for (int i = 2; i <= 20; ++i) {
    first.push_back(sse(i, R"({"type":"text","delta":")" + std::to_string(i) + "\"}"));
  }
  // Announces more than it sends: the connection breaks off mid-stream.
  ScriptedReply dropped = ScriptedReply::cut(first, "text/event-stream");
  std::string rest;
  for (int i = 21; i <= 30; ++i) {
    // The resumed part uses CRLF line ends, so the parser must accept both endings.
    rest += "id: " + std::string(kTaskId) + ":" + std::to_string(i) +
            "\r\ndata: {\"type\":\"text\",\"delta\":\"" + std::to_string(i) + "\"}\r\n\r\n";
  }
  rest += sse(31, R"({"type":"done"})");
  ScriptedHttpServer server(
      {dropped, ScriptedReply::stream({rest}, "text/event-stream; charset=utf-8")}, true);
  TestRoute route(kAnyHost, server.port(), true);
  CloudApp app;
  app.sign_in("tok-9");
  ASSERT_TRUE(app.send("workspace", "start_task", CloudApp::task_request(kRequestA))->ok());
  auto events = app.wait_for_end(kRequestA);
  // This is 20 received events plus the NETWORK_ERROR event.
  ASSERT_EQ(events.size(), 21u);
  EXPECT_EQ(events.back()["event"]["code"], "NETWORK_ERROR");
  // The error carries no id, so the last real id, events[19] with sequence 20, is the cursor.
  EXPECT_TRUE(events.back()["eventId"].is_null());
  // The run left the registry before its error event: the resume is admitted at once.
  EXPECT_EQ(app.runs(), 0u);
  const std::string cursor = events[19]["eventId"];
  EXPECT_EQ(cursor, std::string(kTaskId) + ":20");
  auto resume = CloudApp::task_request(kRequestA);
  resume["resumeAfter"] = cursor;
  // Cleared before the resume starts: its first events may arrive before the send returns.
  app.platform.clear_events();
  ASSERT_TRUE(app.send("workspace", "start_task", resume)->ok());
  auto resumed = app.wait_for_end(kRequestA);
  ASSERT_EQ(resumed.size(), 11u);
  // Sequences 21 to 31 follow the cursor with no repeats.
  for (std::size_t i = 0; i < resumed.size(); ++i) EXPECT_EQ(resumed[i]["sequence"], 21 + i);
  EXPECT_EQ(resumed.back()["event"]["type"], "done");

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(requests[0].head.starts_with("POST /v1/tasks HTTP/1.1"));
  EXPECT_NE(requests[0].head.find("Authorization: Bearer tok-9"), std::string::npos);
  EXPECT_NE(requests[0].head.find("Accept: text/event-stream"), std::string::npos);
  EXPECT_NE(requests[0].head.find("Content-Type: application/json"), std::string::npos);
  // Only the resumed request carries Last-Event-ID, set to the cursor.
  EXPECT_FALSE(requests[0].has_header("last-event-id"));
  EXPECT_NE(requests[1].head.find("Last-Event-ID: " + cursor), std::string::npos);
  EXPECT_EQ(nlohmann::json::parse(requests[0].body)["prompt"], "Erkläre DNA");
}

TEST(CloudTask, StatusAndTypeFailures) {
  ScriptedHttpServer server(
      {ScriptedReply::status(403, "{}"), ScriptedReply::status(429, "{}"),
       ScriptedReply::status(500, "{}"),
       ScriptedReply::stream({sse(1, R"({"type":"done"})")}, "Text/Event-Stream"),
       ScriptedReply::stream({sse(1, R"({"type":"text"})")}, "text/event-stream")},
      true);
  TestRoute route(kAnyHost, server.port(), true);
  CloudApp app;
  app.sign_in();
  for (const char* expected :
       {"AUTH_REJECTED", "LIMIT_REACHED", "API_ERROR", "STREAM_MISSING", "STREAM_INCOMPLETE"}) {
    app.platform.clear_events();
    ASSERT_TRUE(app.send("workspace", "start_task", CloudApp::task_request(kRequestB))->ok());
    auto events = app.wait_for_end(kRequestB);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["event"]["code"], expected);
    // Each round waits until no run is registered, so the same request id starts afresh.
    ASSERT_TRUE(app.platform.pump_until([&] { return app.runs() == 0; }, 5s));
  }
}

TEST(CloudTask, CancelWhileWaitingForTheHead) {
  // The silent reply never sends a head, so the run waits until it is cancelled.
  ScriptedHttpServer server({ScriptedReply::silent()}, true);
  TestRoute route(kAnyHost, server.port(), true);
  CloudApp app;
  app.sign_in();
  ASSERT_TRUE(app.send("workspace", "start_task", CloudApp::task_request(kRequestA))->ok());
  // This waits until the request has actually reached the server.
  ASSERT_TRUE(app.platform.pump_until([&] { return !server.requests().empty(); }, 10s));
  const auto cancelled_at = std::chrono::steady_clock::now();
  auto cancel = app.send("bar", "cancel_task", {{"requestId", kRequestA}});
  // Without a taskId, only the local run is stopped. It leaves the registry before the command
  // returns, and exactly one ABORTED event is emitted.
  EXPECT_EQ(CloudApp::code_of(*cancel), "CANCEL_LOCAL_ONLY");
  EXPECT_EQ(app.runs(), 0u);
  const auto events = app.task_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["event"],
            (nlohmann::json{
                {"type", "error"}, {"code", "ABORTED"}, {"message", "Aufgabe abgebrochen."}}));
  // The run notices the flag within its 100 ms poll (a loose bound here) and adds nothing.
  app.platform.pump_until([] { return false; }, 300ms);
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled_at, 5s);
  EXPECT_EQ(app.task_events().size(), 1u);
  // No server task id is left recorded after the cancel.
  auto ids = app.native->server_task_ids.lock();
  EXPECT_TRUE((*ids)->empty());
}

// A fast stream races the cancel: whichever way it falls, ABORTED is the run's last event.
TEST(CloudTask, NothingFollowsTheAbortOfAFastStream) {
  // The pieces are one start record plus 3998 text records.
  std::vector<std::string> pieces{
      sse(1, R"({"type":"start","taskId":")" + std::string(kTaskId) + R"("})")};
  for (int sequence = 2; sequence < 4000; ++sequence) {
    pieces.push_back(sse(sequence, R"({"type":"text","delta":"x"})"));
  }
  for (int round = 0; round < 5; ++round) {
    ScriptedReply reply = ScriptedReply::stream(pieces, "text/event-stream");
    // kHang keeps the connection open after the last piece, so only the cancel ends the run.
    reply.end = ScriptedReply::End::kHang;
    ScriptedHttpServer server({reply}, true);
    TestRoute route(kAnyHost, server.port(), true);
    CloudApp app;
    app.sign_in();
    ASSERT_TRUE(app.send("workspace", "start_task", CloudApp::task_request(kRequestA))->ok());
    // This waits for at least the start event and one text event before cancelling.
    ASSERT_TRUE(app.platform.pump_until([&] { return app.task_events().size() >= 2; }, 10s));
    app.send("bar", "cancel_task", {{"requestId", kRequestA}});
    app.runtime.reset();  // waits for the run to end
    app.platform.pump();
    const auto events = app.task_events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["event"]["code"], "ABORTED") << "round " << round;
  }
}

TEST(CloudTask, CancelAsksTheServiceForAGivenTask) {
  ScriptedHttpServer server({ScriptedReply::status(404, "{}"), ScriptedReply::status(202, "")},
                            true);
  TestRoute route(kAnyHost, server.port(), true);
  CloudApp app;
  app.sign_in("tok-c");
  EXPECT_EQ(CloudApp::code_of(*app.send("bar", "cancel_task", {{"requestId", "x"}})),
            "TASK_REQUEST_ID_INVALID");
  EXPECT_EQ(CloudApp::code_of(
                *app.send("bar", "cancel_task", {{"requestId", kRequestA}, {"taskId", "t"}})),
            "TASK_SERVER_ID_INVALID");
  const nlohmann::json args{{"requestId", kRequestA}, {"taskId", kTaskId}};
  // The 404 gives CANCEL_NOT_CONFIRMED and the next reply, a 202, is accepted.
  EXPECT_EQ(CloudApp::code_of(*app.send("bar", "cancel_task", args)), "CANCEL_NOT_CONFIRMED");
  EXPECT_TRUE(app.send("bar", "cancel_task", args)->ok());
  // Cancelling a given task emits no task events.
  EXPECT_TRUE(app.task_events().empty());
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(requests[0].head.starts_with("POST /v1/tasks/" + std::string(kTaskId) + "/cancel "));
  EXPECT_NE(requests[0].head.find("Authorization: Bearer tok-c"), std::string::npos);
  // The cancel POST is sent with the stored bearer token and an empty body.
  EXPECT_TRUE(requests[0].body.empty());
}

}  // namespace
}  // namespace tavro::testing_support
