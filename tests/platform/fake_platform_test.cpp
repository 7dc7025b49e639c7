/*
 * Exercises FakePlatform, where emitted events, posted work and command replies wait in a queue
 * until pump runs them, and the pumping thread counts as the main thread only while it does so.
 * Events keep their emit order for each window and for each sending thread. run_on_main_and_wait
 * runs work inline when already on the main thread, posts it and waits when called from a worker,
 * and gives up when its timeout passes. Commands reach a sink on the main thread and may be
 * answered later from any thread. Window records change only through the platform's own calls.
 */
#include "platform/fake/fake_platform.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tavro::platform {
namespace {

using namespace std::chrono_literals;

// Builds options for a hidden, unfocused window whose url carries the label, so visibility and
// focus start false and change only through the calls under test.
WindowOptions window_named(const std::string& label) {
  WindowOptions options;
  options.label = label;
  options.url = "index.html?window=" + label;
  options.visible = false;
  options.focused = false;
  return options;
}

// Each window gets its own labelled events mixed with broadcasts in emit order: bar sees a then b,
// and workspace sees b then c.
TEST(FakePlatform, EventsArriveOnlyWhenPumpedInOrderPerWindow) {
  FakePlatform fake;
  ASSERT_TRUE(fake.create_window(window_named("bar")).ok());
  ASSERT_TRUE(fake.create_window(window_named("workspace")).ok());

  fake.emit_to_label("bar", "tavro:a", "1");
  // A broadcast reaches every window that exists, landing between each window's labelled events.
  fake.emit_to_all("tavro:b", R"({"x":2})");
  fake.emit_to_label("workspace", "tavro:c", "3");
  fake.emit_to_label("gone", "tavro:d", "4");  // no such window: reaches nobody
  EXPECT_TRUE(fake.events("bar").empty());     // nothing before the main thread runs

  fake.pump();
  EXPECT_EQ(fake.events("bar"),
            (std::vector<EmittedEvent>{{"tavro:a", "1"}, {"tavro:b", R"({"x":2})"}}));
  EXPECT_EQ(fake.events("workspace"),
            (std::vector<EmittedEvent>{{"tavro:b", R"({"x":2})"}, {"tavro:c", "3"}}));
  // An event sent to a label with no window is not kept for that label later.
  EXPECT_TRUE(fake.events("gone").empty());
}

// Four threads each send 200 values, with the sender in the thousands and the sequence in the
// units, so 3005 is the sixth value from thread 3.
TEST(FakePlatform, EmitsFromManyThreadsKeepEachSendersOrder) {
  FakePlatform fake;
  ASSERT_TRUE(fake.create_window(window_named("bar")).ok());
  constexpr int kPerThread = 200;
  std::vector<std::thread> senders;
  for (int t = 0; t < 4; ++t) {
    senders.emplace_back([&fake, t] {
      for (int i = 0; i < kPerThread; ++i) {
        fake.emit_to_label("bar", "tavro:n", std::to_string(t * 1000 + i));
      }
    });
  }
  for (auto& sender : senders) sender.join();
  fake.pump();
  const auto events = fake.events("bar");
  ASSERT_EQ(events.size(), 4u * kPerThread);
  // Starting at -1 lets each sender's first value, 0, pass the greater-than check.
  std::vector<int> last(4, -1);
  for (const auto& event : events) {
    const int value = std::stoi(event.payload_json);
    // Only each sender's own order is checked, so the senders may interleave freely.
    EXPECT_GT(value % 1000, last[value / 1000]);
    last[value / 1000] = value % 1000;
  }
}

// on_main_thread is true only inside a task that pump is running, and only on the pumping thread;
// a thread started from that task sees false.
TEST(FakePlatform, MainThreadIsThePumpingThreadOnly) {
  FakePlatform fake;
  EXPECT_FALSE(fake.on_main_thread());
  bool inside = false;
  bool worker_sees_main = true;
  fake.post([&] {
    inside = fake.on_main_thread();
    std::thread([&] { worker_sees_main = fake.on_main_thread(); }).join();
  });
  // pump returns how many tasks it ran, here the single posted one.
  EXPECT_EQ(fake.pump(), 1u);
  EXPECT_TRUE(inside);
  EXPECT_FALSE(worker_sees_main);
  EXPECT_FALSE(fake.on_main_thread());
}

TEST(FakePlatform, RunOnMainAndWait) {
  FakePlatform fake;
  // Already on the main thread: runs inline, nothing is queued.
  std::optional<int> inline_result;
  // Calling from inside a posted task puts the call on the main thread already.
  fake.post([&] {
    inline_result = run_on_main_and_wait(
        fake, [] { return 7; }, 10ms);
  });
  fake.pump();
  EXPECT_EQ(inline_result, 7);
  // An empty queue shows the work ran inline and was not posted.
  EXPECT_EQ(fake.queued(), 0u);

  // From a worker: waits until the main thread ran the work.
  std::atomic<bool> done{false};
  std::optional<bool> ran_on_main;
  std::thread worker([&] {
    ran_on_main = run_on_main_and_wait(
        fake, [&] { return fake.on_main_thread(); }, 5s);
    done = true;
  });
  // pump_until keeps running queued work, including the worker's posted call, until the predicate
  // holds, and returns true once it does.
  EXPECT_TRUE(fake.pump_until([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(ran_on_main, true);

  // Nobody pumps: the worker gives up after its timeout.
  std::optional<int> late = 1;
  // late starts at 1, so an empty optional can only come from the timeout.
  std::thread impatient([&] {
    late = run_on_main_and_wait(
        fake, [] { return 2; }, 20ms);
  });
  impatient.join();
  EXPECT_FALSE(late.has_value());
  fake.pump();  // the abandoned work still runs harmlessly
}

TEST(FakePlatform, RunEndsWithTheRequestedStatusFromAnyThread) {
  FakePlatform fake;
  std::vector<std::string> order;
  // run calls the ready callback and then serves posted work until request_exit, here made from a
  // detached thread, ends it with that status.
  const int status = fake.run([&] {
    order.push_back("ready");
    fake.post([&] { order.push_back("posted"); });
    std::thread([&] { fake.request_exit(3); }).detach();
  });
  EXPECT_EQ(status, 3);
  // Only the position of ready is checked, because the posted entry may or may not run before the
  // exit request lands.
  ASSERT_FALSE(order.empty());
  EXPECT_EQ(order.front(), "ready");
  EXPECT_EQ(fake.exit_status(), 3);
}

TEST(FakePlatform, SendCommandReachesTheSinkOnTheMainThread) {
  FakePlatform fake;
  std::optional<CommandRequest> seen;
  bool sink_on_main = false;
  fake.set_command_sink([&](CommandRequest request) {
    sink_on_main = fake.on_main_thread();
    seen.emplace(std::move(request));
  });
  // The sink runs during send_command itself, receiving the label as both window and webview label
  // along with the given origin.
  auto probe =
      fake.send_command("bar", "app_info", nlohmann::json{{"k", 1}}, "https://evil.example");
  ASSERT_TRUE(seen.has_value());
  EXPECT_TRUE(sink_on_main);
  EXPECT_EQ(seen->window_label, "bar");
  EXPECT_EQ(seen->webview_label, "bar");
  EXPECT_EQ(seen->origin, "https://evil.example");
  // The probe stays unanswered until someone uses the reply object taken from the request.
  EXPECT_FALSE(probe->answered());

  // Answered later from a runtime thread.
  std::thread([reply = std::move(seen->reply)]() mutable {
    // A rejection from another thread still answers the probe, which records the thread it came
    // from and the envelope text the page would read.
    reply.reject("Command app_info not allowed by ACL");
  }).join();
  ASSERT_TRUE(probe->answered());
  EXPECT_FALSE(probe->ok());
  EXPECT_FALSE(probe->answered_on_main_thread());
  EXPECT_EQ(probe->value(), "Command app_info not allowed by ACL");
  EXPECT_EQ(probe->page_text(), R"({"ok":false,"value":"Command app_info not allowed by ACL"})");
}

// With no sink set, a request is rejected with the NATIVE_STATE code, and a page message without
// args is refused before any sink is called.
TEST(FakePlatform, CommandsWithoutASinkOrMalformedAreStillAnswered) {
  FakePlatform fake;
  auto dropped = fake.send_command("workspace", "app_info");
  ASSERT_TRUE(dropped->answered());
  EXPECT_EQ(dropped->value()["code"], "NATIVE_STATE");

  int sink_calls = 0;
  fake.set_command_sink([&](CommandRequest request) {
    ++sink_calls;
    // Echoing the command name back shows which command reached the sink.
    request.reply.resolve(request.command);
  });
  auto malformed = fake.send_page_message("workspace", R"({"cmd":"app_info"})");
  ASSERT_TRUE(malformed->answered());
  EXPECT_FALSE(malformed->ok());
  EXPECT_EQ(sink_calls, 0);

  auto wired = fake.send_page_message("workspace", R"({"cmd":"app_info","args":{}})");
  EXPECT_TRUE(wired->ok());
  // Resolving inside the sink answers on the main thread.
  EXPECT_TRUE(wired->answered_on_main_thread());
  EXPECT_EQ(wired->value(), "app_info");
}

// Labels must be unique, focusing a window also shows it and takes focus from the other window,
// and the current title is stored apart from the title given at creation.
TEST(FakePlatform, WindowRecordsAndFailures) {
  FakePlatform fake;
  auto options = window_named("workspace");
  options.title = "Tavro — Workspace";
  ASSERT_TRUE(fake.create_window(options).ok());
  EXPECT_FALSE(fake.create_window(options).ok());  // labels are unique
  ASSERT_TRUE(fake.create_window(window_named("bar")).ok());
  EXPECT_FALSE(fake.is_window_visible("workspace"));

  ASSERT_TRUE(fake.focus_window("workspace").ok());
  EXPECT_TRUE(fake.window("workspace")->focused);
  EXPECT_TRUE(fake.window("workspace")->visible);
  ASSERT_TRUE(fake.focus_window("bar").ok());
  EXPECT_FALSE(fake.window("workspace")->focused);
  ASSERT_TRUE(fake.set_window_title("workspace", "Tavro — Arbeitsbereich").ok());
  EXPECT_EQ(fake.window("workspace")->title, "Tavro — Arbeitsbereich");
  EXPECT_EQ(fake.window("workspace")->options.title, "Tavro — Workspace");
  ASSERT_TRUE(fake.toggle_maximize_window("workspace").ok());
  EXPECT_TRUE(fake.is_window_maximized("workspace"));

  // From here on, operations on workspace fail with PLATFORM_WINDOW and leave its recorded state
  // as it was.
  fake.fail_window_operations("workspace");
  const auto failed = fake.hide_window("workspace");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().code, "PLATFORM_WINDOW");
  EXPECT_TRUE(fake.is_window_visible("workspace"));  // unchanged
  EXPECT_FALSE(fake.show_window("missing").ok());
  // workspace was created first yet bar is listed first, so labels come back in name order.
  EXPECT_EQ(fake.window_labels(), (std::vector<std::string>{"bar", "workspace"}));
}

// fire_window_event calls the handler on the main thread first, then only the listeners of that
// label; kCloseRequested shows as 0 in the handler's text.
TEST(FakePlatform, WindowEventsReachTheHandlerThenListeners) {
  FakePlatform fake;
  ASSERT_TRUE(fake.create_window(window_named("bar")).ok());
  std::vector<std::string> calls;
  fake.set_window_event_handler([&](const std::string& label, const WindowEvent& event) {
    calls.push_back("handler " + label + " " + std::to_string(static_cast<int>(event.kind)));
    EXPECT_TRUE(fake.on_main_thread());
  });
  fake.add_window_listener("bar", [&](const WindowEvent&) { calls.push_back("listener bar"); });
  // This listener belongs to a label with no window, so an event on bar never calls it.
  fake.add_window_listener("workspace", [&](const WindowEvent&) { calls.push_back("other"); });
  fake.fire_window_event("bar", {WindowEventKind::kCloseRequested});
  EXPECT_EQ(calls, (std::vector<std::string>{"handler bar 0", "listener bar"}));
}

}  // namespace
}  // namespace tavro::platform
