// The window list, the global pointer and the window-drop thread against a private Xvfb:
// another program's window dragged over a bar frame is offered, ours never is.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/fake/fake_platform.hpp"
#include "platform/x11/x11_desktop.hpp"
#include "windows/window_drop_thread.hpp"
#include "windows/window_offer.hpp"
// Xlib's headers define Status as a macro: after every header of ours.
#include "../capture-helper/x11_test_support.hpp"

namespace tavro::platform {
namespace {

using namespace std::chrono_literals;
using capture_helper::x11_testing::run_program;
using capture_helper::x11_testing::SolidWindow;
using capture_helper::x11_testing::XvfbServer;

// Another program with one window: xlogo from x11-apps.
class OtherProgram {
 public:
  // Starts xlogo as a separate process at 200x150 with its corner at 100,400, with its standard
  // error sent to /dev/null; display_arg keeps the string whose c_str goes into argv.
  explicit OtherProgram(const std::string& display) {
    const std::string display_arg = display;
    const char* argv[] = {"/usr/bin/xlogo", "-display",        display_arg.c_str(),
                          "-geometry",      "200x150+100+400", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
  }
  // SIGTERM, then a blocking wait, so no child or zombie outlives the test.
  ~OtherProgram() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = 0;
};

// The desktop's pointer as the window-drop thread reads it, so the test can wait until the
// thread has seen each step of the drag instead of guessing how long that takes.
class SeenPointer final : public GlobalPointer {
 public:
  explicit SeenPointer(std::shared_ptr<GlobalPointer> pointer) : pointer_(std::move(pointer)) {}

  std::optional<PointerSample> sample() override {
    auto sampled = pointer_->sample();
    std::lock_guard lock(mutex_);
    if (sampled) seen_.push_back(*sampled);
    changed_.notify_all();
    return sampled;
  }

  // Waits until `count` samples after the ones read so far have matched `wanted`.
  bool wait_for(const std::function<bool(const PointerSample&)>& wanted, std::size_t count = 2) {
    std::unique_lock lock(mutex_);
    const std::size_t from = seen_.size();
    return changed_.wait_for(lock, 10s, [&] {
      std::size_t matched = 0;
      for (std::size_t i = from; i < seen_.size(); ++i) matched += wanted(seen_[i]) ? 1 : 0;
      return matched >= count;
    });
  }

 private:
  std::shared_ptr<GlobalPointer> pointer_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<PointerSample> seen_;
};

class DesktopOnX11 : public ::testing::Test {
 protected:
  // DISPLAY is set for the whole process, so X11Desktop::open and later helpers connect to the
  // private server rather than to any real desktop.
  void SetUp() override {
    ASSERT_FALSE(server_.display().empty());
    ASSERT_EQ(::setenv("DISPLAY", server_.display().c_str(), 1), 0);
    desktop_ = std::shared_ptr<X11Desktop>(X11Desktop::open(1));
    ASSERT_NE(desktop_, nullptr);
  }
  void xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"/usr/bin/xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    // xdotool gets the display in its own environment as well.
    run_program(argv, {"DISPLAY=" + server_.display()});
  }
  // The other program's window once it is mapped.
  std::optional<SystemWindow> wait_for(pid_t pid) {
    // Polls up to 100 times, 50 ms apart, so about 5 s, for a listed window owned by that process
    // id.
    for (int i = 0; i < 100; ++i) {
      if (auto list = desktop_->list_system_windows()) {
        for (const auto& w : *list) {
          if (w.owner_pid == pid) return w;
        }
      }
      std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
  }

  XvfbServer server_;
  std::shared_ptr<X11Desktop> desktop_;
};

TEST_F(DesktopOnX11, ListsOtherProgramsWindowsButNotOurs) {
  // A window of this very process, so the test can check that the list excludes it both by window
  // id and by process id.
  SolidWindow ours(server_.display(), 0, 0, 100, 100, 0xff0000, "Tavro", "Avatar");
  OtherProgram other(server_.display());
  const auto window = wait_for(other.pid());
  ASSERT_TRUE(window.has_value());
  EXPECT_EQ(window->x, 101);  // inside xlogo's 1-pixel border
  EXPECT_EQ(window->y, 401);
  EXPECT_EQ(window->width, 200);
  EXPECT_EQ(window->height, 150);
  const auto list = desktop_->list_system_windows();
  ASSERT_TRUE(list.has_value());
  for (const auto& w : *list) {
    EXPECT_NE(w.window_id, ours.id());
    EXPECT_NE(w.owner_pid, ::getpid());
  }
}

TEST_F(DesktopOnX11, TheRestingListFollowsTheWindowsFromNotices) {
  OtherProgram other(server_.display());
  const auto window = wait_for(other.pid());
  ASSERT_TRUE(window.has_value());
  // Settles on the fresh list: notices of the mapping may still be on their way.
  auto agrees = [&] {
    for (int i = 0; i < 100; ++i) {
      if (desktop_->resting_system_windows() == desktop_->list_system_windows()) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  };
  EXPECT_TRUE(agrees());
  // Moving from 100,400 to 250,120 shifts the window by +150 in x and by −280 in y.
  xdotool({"windowmove", std::to_string(window->window_id), "250", "120"});
  EXPECT_TRUE(agrees());
  const auto moved = desktop_->resting_system_windows();
  ASSERT_TRUE(moved.has_value());
  ASSERT_EQ(moved->size(), 1u);
  EXPECT_EQ(moved->front().x, window->x + 150);  // 100 → 250, inside the same border
  // 401 − 280 = 121, that is, 120 plus the same 1-pixel border.
  EXPECT_EQ(moved->front().y, window->y - 280);
  // --sync returns only once the window is unmapped, so the resting list should drop it.
  xdotool({"windowunmap", "--sync", std::to_string(window->window_id)});
  EXPECT_TRUE(agrees());
  EXPECT_TRUE(desktop_->resting_system_windows()->empty());
}

TEST_F(DesktopOnX11, ReadsThePointerAndTheLeftButton) {
  xdotool({"mousemove", "33", "44"});
  // Each sample is read right after xdotool returns, so it shows the state just set.
  auto sample = desktop_->sample();
  ASSERT_TRUE(sample.has_value());
  EXPECT_EQ(sample->x, 33);
  EXPECT_EQ(sample->y, 44);
  EXPECT_FALSE(sample->left_button);
  xdotool({"mousedown", "1"});
  EXPECT_TRUE(desktop_->sample()->left_button);
  xdotool({"mouseup", "1"});
  xdotool({"keydown", "Escape"});
  EXPECT_TRUE(desktop_->sample()->escape);
  xdotool({"keyup", "Escape"});
  EXPECT_FALSE(desktop_->sample()->escape);
}

TEST_F(DesktopOnX11, AWindowDraggedOverTheBarIsOffered) {
  OtherProgram other(server_.display());
  const auto window = wait_for(other.pid());
  ASSERT_TRUE(window.has_value());

  // A fake platform with one window, "bar", that collects the events the drop thread sends.
  FakePlatform platform;
  (void)platform.create_window({.label = "bar", .url = "index.html"});
  auto drops = std::make_shared<windows::WindowDropState>();
  auto pointer = std::make_shared<SeenPointer>(desktop_);
  windows::BackgroundThreads threads;
  // Runs the drop loop on a background thread with the recording pointer, the desktop, and a fixed
  // bar frame whose origin is 800,0.
  ASSERT_TRUE(threads.start(windows::kWindowDropThreadName, [&](windows::StopFlag& stop) {
    windows::window_drop_loop(platform, *drops,
                              {pointer, desktop_,
                               [] {
                                 return std::optional<windows::BarFrame>({800, 0, 320, 220});
                               }},
                              stop);
  }));
  const auto has_event = [&](std::string_view name, std::string_view payload = {}) {
    for (const auto& e : platform.events("bar")) {
      if (e.event == name && (payload.empty() || e.payload_json == payload)) return true;
    }
    return false;
  };

  // Without a window manager the "drag" is the button held while the window moves; each step
  // waits until the thread has seen the one before.
  ASSERT_TRUE(pointer->wait_for([](const PointerSample& s) { return !s.left_button; }));
  // Presses on xlogo: 150,410 lies inside its window, which spans 101..301 across and 401..551
  // down.
  xdotool({"mousemove", "150", "410", "mousedown", "1"});
  ASSERT_TRUE(pointer->wait_for([](const PointerSample& s) { return s.left_button; }));
  // Moves the window and then the pointer into the bar frame; 900,30 lies inside it.
  xdotool({"windowmove", std::to_string(window->window_id), "850", "20"});
  xdotool({"mousemove", "900", "30"});
  ASSERT_TRUE(platform.pump_until([&] { return has_event("tavro:window-drag-point"); }, 10s));
  xdotool({"mouseup", "1"});
  ASSERT_TRUE(platform.pump_until(
      [&] { return has_event("tavro:window-offer") && has_event("tavro:window-drag", "false"); },
      10s));
  // Stops the thread before reading the final event list; pump then delivers whatever it had still
  // queued.
  threads.stop_and_join();
  platform.pump();

  const auto events = platform.events("bar");
  std::vector<std::string> names;
  for (const auto& e : events) names.push_back(e.event);
  ASSERT_GE(names.size(), 4u) << ::testing::PrintToString(names);
  EXPECT_EQ(events[0].event, "tavro:window-drag");
  EXPECT_EQ(events[0].payload_json, "true");
  EXPECT_EQ(events[1].event, "tavro:window-drag-point");
  // The pointer at 900,30 minus the bar's origin of 800,0 gives 100,30 relative to the frame.
  EXPECT_EQ(events[1].payload_json, R"({"x":100,"y":30})");
  EXPECT_EQ(events[events.size() - 2].event, "tavro:window-offer");
  EXPECT_EQ(events.back().payload_json, "false");

  // The token from the offer's payload redeems to the dragged window and its owner's pid.
  const auto token = nlohmann::json::parse(events[events.size() - 2].payload_json)["token"];
  const auto taken = windows::take_window_offer(*drops, token.get<std::string>(),
                                                std::chrono::steady_clock::now());
  ASSERT_TRUE(taken.ok());
  EXPECT_EQ(taken->window_id, window->window_id);
  EXPECT_EQ(taken->owner_pid, other.pid());
}

}  // namespace
}  // namespace tavro::platform
