// Cloud task stream: events per second relayed from a stand-in HTTPS service into the pages'
// event queue, beside the same stream read by the bare HTTP client that throws the bytes away
// (the floor); and the time from `cancel_task`'s flag to the end of a run that waits for the
// reply head, beside the same wait in the bare client.
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>

#include "cloud/cloud_http.hpp"
#include "cloud/task_stream.hpp"
#include "lib/app.hpp"
#include "lib/native_state.hpp"
#include "lib/runtime.hpp"
#include "local_ai/scripted_http_server.hpp"
#include "platform/fake/fake_platform.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using tavro::testing_support::ScriptedHttpServer;
using tavro::testing_support::ScriptedReply;
using tavro::testing_support::TestRoute;

constexpr const char* kTaskId = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr int kEvents = 20'000;
constexpr const char* kUrl = "https://api.tavro.app/v1/tasks";

// Builds kEvents - 1 text events, with ids "<task>:1" through "<task>:19999", and then one done
// event, so the stream holds kEvents events in all.
std::string stream_body() {
  std::string body;
  for (int i = 1; i < kEvents; ++i) {
    body += "id: " + std::string(kTaskId) + ":" + std::to_string(i) +
            "\ndata: {\"type\":\"text\",\"delta\":\"Zellen teilen sich \"}\n\n";
  }
  body += "data: {\"type\":\"done\"}\n\n";
  return body;
}

// Accepts every head and body chunk and keeps nothing, so the bare read measures only the HTTP
// client.
class DiscardSink final : public tavro::net::HttpSink {
 public:
  tavro::net::SinkVerdict on_head(long, std::optional<std::uint64_t>) override {
    return tavro::net::SinkVerdict::kContinue;
  }
  tavro::net::SinkVerdict on_body(std::string_view) override {
    return tavro::net::SinkVerdict::kContinue;
  }
};

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Times one POST with the cloud client into the discarding sink and ignores the outcome. When a
// flag is given, another thread sets it to end the wait, and the returned time then runs to the
// end of perform_http.
double bare_read(const std::atomic<bool>* cancel = nullptr) {
  const std::array<tavro::net::HttpHeaderView, 1> headers{{{"Accept", "text/event-stream"}}};
  tavro::net::HttpRequest request{
      .method = tavro::net::HttpMethod::kPost, .url = kUrl, .headers = headers, .body = "{}"};
  DiscardSink sink;
  const auto start = Clock::now();
  (void)tavro::net::perform_http(tavro::cloud::build_cloud_http_client(), request, sink, cancel);
  return seconds_since(start);
}

// Members are initialized in declaration order, so platform and runtime exist before app takes
// references to both.
struct BenchApp {
  tavro::platform::FakePlatform platform;
  std::unique_ptr<tavro::app::Runtime> runtime = tavro::app::make_thread_runtime();
  tavro::app::App app{platform, *runtime};
  BenchApp() {
    (void)platform.create_window({.label = "workspace", .url = "index.html"});
    app.manage(std::make_shared<tavro::app::NativeState>());
  }
};

// Every run gets the same request id, URL, token and body. Its cancel handle is taken from the run
// in the cancel rounds below.
tavro::cloud::TaskRun make_run() {
  tavro::cloud::TaskRun run;
  run.request_id = "8a6e0804-2bd0-4672-b79d-d97358571aa1";
  run.url = kUrl;
  run.token = tavro::SecretText("token");
  run.body = "{}";
  return run;
}

}  // namespace

int main() {
  tavro::net::http_global_init();
  const std::string body = stream_body();
  {
    ScriptedHttpServer server({ScriptedReply::stream({body}, "text/event-stream")}, true);
    // TestRoute is given the scripted server's port, so both the bare read and the task run below
    // read from this server.
    TestRoute route(":", server.port(), true);
    const double floor = bare_read();
    BenchApp bench;
    const auto start = Clock::now();
    tavro::cloud::run_task_stream(bench.app, make_run());
    // pump() delivers the queued events to the page, and the relay time includes this delivery.
    bench.platform.pump();  // the events reach the page's queue
    const double relay = seconds_since(start);
    // The relayed count is the number of events the workspace window received, which is printed
    // rather than assumed to equal kEvents.
    const auto relayed = bench.platform.events("workspace").size();
    std::printf("task events relayed: %zu in %.3f s = %.0f events/s\n", relayed, relay,
                static_cast<double>(relayed) / relay);
    // The floor rate is computed from kEvents, because the discarding sink counts nothing.
    std::printf("bare HTTP client, same stream: %.3f s = %.0f events/s\n", floor, kEvents / floor);
    std::printf("ratio relay/bare: %.2f\n", relay / floor);
  }
  {
    // The silent reply makes both clients wait for a reply head that never comes, until their flag
    // is set.
    ScriptedHttpServer server({ScriptedReply::silent()}, true);
    TestRoute route(":", server.port(), true);
    double run_total = 0;
    double bare_total = 0;
    constexpr int kRounds = 10;
    for (int i = 0; i < kRounds; ++i) {
      BenchApp bench;
      auto run = make_run();
      // The shared flag is copied before `run` is moved into the worker thread, so this thread can
      // still set it.
      const auto flag = run.handle.cancelled;
      std::promise<Clock::time_point> ended;
      std::thread worker([&] {
        tavro::cloud::run_task_stream(bench.app, std::move(run));
        ended.set_value(Clock::now());
      });
      // A 150 ms pause lets the request go out and the wait for the head begin before cancelling.
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      const auto cancelled_at = Clock::now();
      flag->store(true);
      // get() blocks until the worker records its end time, and the difference from cancelled_at
      // is the cancel-to-end latency.
      run_total += std::chrono::duration<double>(ended.get_future().get() - cancelled_at).count();
      worker.join();

      // Each round repeats the same wait with the bare client, so both measurements alternate
      // against the same server.
      std::atomic<bool> bare_flag{false};
      std::promise<Clock::time_point> bare_ended;
      std::thread bare([&] {
        bare_read(&bare_flag);
        bare_ended.set_value(Clock::now());
      });
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      const auto bare_cancelled_at = Clock::now();
      bare_flag.store(true);
      bare_total +=
          std::chrono::duration<double>(bare_ended.get_future().get() - bare_cancelled_at).count();
      bare.join();
    }
    std::printf("cancel to end of a waiting task run: %.1f ms (mean of %d)\n",
                run_total / kRounds * 1000, kRounds);
    // Both totals cover kRounds, so the ratio of totals equals the ratio of the means.
    std::printf("bare HTTP client, same wait: %.1f ms; ratio %.2f\n", bare_total / kRounds * 1000,
                run_total / bare_total);
  }
  return 0;
}
