// The window-drop thread as the setup hook starts it: it measures drops against the bar window
// where the bar placement put it, and stops with the bar.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>

#include "platform/desktop_watch.hpp"
#include "windows/window_drop_startup.hpp"
#include "windows/window_drop_thread.hpp"
#include "windows/window_offer.hpp"
#include "windows/window_test_support.hpp"

namespace tavro::windows {
namespace {

using namespace std::chrono_literals;

// The desktop as a test scripts it: one pointer and one window list.
class ScriptedDesktop final : public platform::DesktopWatch {
 public:
  void set(platform::PointerSample pointer, std::vector<platform::SystemWindow> windows) {
    std::lock_guard lock(mutex_);
    pointer_ = pointer;
    windows_ = std::move(windows);
  }
  std::optional<std::vector<platform::SystemWindow>> list_system_windows() override {
    std::lock_guard lock(mutex_);
    return windows_;
  }
  std::optional<platform::PointerSample> sample() override {
    std::lock_guard lock(mutex_);
    ++samples_;
    sampled_.notify_all();
    return pointer_;
  }
  // Waits until the thread has read the pointer as last set at least twice (so a whole pass
  // saw it).
  bool wait_until_seen() {
    std::unique_lock lock(mutex_);
    const std::size_t from = samples_;
    return sampled_.wait_for(lock, 10s, [&] { return samples_ >= from + 2; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable sampled_;
  std::size_t samples_ = 0;
  platform::PointerSample pointer_;
  std::vector<platform::SystemWindow> windows_;
};

// Whether a thread of this process carries the window-drop thread's name (cut to 15 bytes).
bool drop_thread_running() {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name == std::string(kWindowDropThreadName).substr(0, 15)) return true;
  }
  return false;
}

// The bar placed at (200, 0) with 640 x 440 pixels on a screen of scale 2: 320 x 220 points.
void place_bar(testing::WindowApp& w) {
  w.desktop.screens->set_monitors({testing::monitor(2560, 1600, 2)});
  w.desktop.screens->set_geometry("bar",
                                  {.position = {200, 0}, .outer = {640, 440}, .inner = {640, 440}});
  (void)w.fake().show_window("bar");
}

TEST(BarFrame, ComesFromTheBarWindowAsPlaced) {
  testing::WindowApp w;
  place_bar(w);
  const auto frame = read_bar_frame(w.app());
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->x, 100);
  EXPECT_EQ(frame->y, 0);
  EXPECT_EQ(frame->width, 320);
  EXPECT_EQ(frame->height, 220);

  (void)w.fake().hide_window("bar");
  EXPECT_FALSE(read_bar_frame(w.app()).has_value());
  (void)w.fake().show_window("bar");
  w.desktop.screens->fail_operations();
  EXPECT_FALSE(read_bar_frame(w.app()).has_value());
}

TEST(BarFrame, OnlyScalesAboveZeroUpToSixteen) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const double scale : {0.0, -1.0, 16.5, nan}) {
    EXPECT_FALSE(bar_frame_points(true, 0, 0, 10, 10, scale).has_value()) << scale;
  }
  EXPECT_EQ(bar_frame_points(true, 32, 16, 64, 48, 16)->width, 4);
  EXPECT_FALSE(bar_frame_points(false, 0, 0, 10, 10, 1).has_value());
}

TEST(WindowDropStartup, AWindowDraggedOntoThePlacedBarIsOfferedToTheBar) {
  testing::WindowApp w;
  place_bar(w);
  auto desktop = std::make_shared<ScriptedDesktop>();
  w.app().manage(std::shared_ptr<platform::DesktopWatch>(desktop));
  auto drops = std::make_shared<WindowDropState>();
  w.app().manage(drops);
  const platform::SystemWindow at_rest{4711, 812, 500, 500, 200, 100};
  desktop->set({false, false, 550, 490}, {at_rest});

  BackgroundThreads threads;
  ASSERT_TRUE(start_window_drop(w.app(), threads));
  ASSERT_TRUE(desktop->wait_until_seen());  // a snapshot with the button up
  desktop->set({true, false, 550, 490}, {at_rest});
  ASSERT_TRUE(desktop->wait_until_seen());
  auto moved = at_rest;
  moved.x = 100;
  moved.y = 10;
  desktop->set({true, false, 130, 20}, {moved});
  auto has = [&](const char* name) {
    for (const auto& e : w.fake().events("bar")) {
      if (e.event == name) return true;
    }
    return false;
  };
  ASSERT_TRUE(w.fake().pump_until([&] { return has("tavro:window-drag-point"); }));
  desktop->set({false, false, 130, 20}, {moved});
  auto window_events = [&] {
    std::vector<platform::EmittedEvent> seen;
    for (const auto& e : w.fake().events("bar")) {
      if (e.event.rfind("tavro:window-", 0) == 0) seen.push_back(e);
    }
    return seen;
  };
  // The offer and the end of the drag come from one pass, but reach the page one by one.
  ASSERT_TRUE(w.fake().pump_until([&] { return window_events().size() >= 4; }));
  threads.stop_and_join();

  const auto seen = window_events();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0], (platform::EmittedEvent{"tavro:window-drag", "true"}));
  // Relative to the bar's frame in points.
  EXPECT_EQ(seen[1], (platform::EmittedEvent{"tavro:window-drag-point", R"({"x":30,"y":20})"}));
  EXPECT_EQ(seen[2].event, "tavro:window-offer");
  EXPECT_EQ(seen[3], (platform::EmittedEvent{"tavro:window-drag", "false"}));
  const auto token = nlohmann::json::parse(seen[2].payload_json).at("token").get<std::string>();
  const auto taken = take_window_offer(*drops, token, std::chrono::steady_clock::now());
  ASSERT_TRUE(taken.ok());
  EXPECT_EQ(*taken, (OfferedWindow{4711, 812}));
}

TEST(WindowDropStartup, NothingToWatchWithoutADisplayAndTheThreadEndsWithTheBar) {
  testing::WindowApp w;
  w.app().manage(std::make_shared<WindowDropState>());
  BackgroundThreads threads;
  EXPECT_TRUE(start_window_drop(w.app(), threads));  // no DesktopWatch: nothing started

  w.app().manage(std::shared_ptr<platform::DesktopWatch>(std::make_shared<ScriptedDesktop>()));
  ASSERT_TRUE(start_window_drop(w.app(), threads));
  ASSERT_TRUE(w.fake().pump_until([] { return drop_thread_running(); }));
  w.fake().fire_window_event("bar", {.kind = platform::WindowEventKind::kDestroyed});
  EXPECT_TRUE(w.fake().pump_until([] { return !drop_thread_running(); }));
}

}  // namespace
}  // namespace tavro::windows
