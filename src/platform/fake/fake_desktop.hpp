// In-memory desktop facilities for unit tests, beside FakePlatform: monitors and window
// geometry, a scripted pointer, the status item, global shortcuts with keys "taken" by other
// programs, launch at login and the opener, each able to fail on request. Thread-safe.
//
//   FakePlatform fake;
//   auto desktop = std::make_shared<FakeDesktop>(fake);
//   desktop->register_in(app);             // app.state<Screens>() etc. now answer from it
//   desktop->screens->set_monitors({...});
//   desktop->shortcuts->take("<Control><Shift>d");   // another program holds it
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "lib/app.hpp"
#include "platform/end_requests.hpp"
#include "platform/fake/fake_platform.hpp"
#include "platform/global_shortcut.hpp"
#include "platform/launch_at_login.hpp"
#include "platform/main_timers.hpp"
#include "platform/opener.hpp"
#include "platform/pointer.hpp"
#include "platform/screens.hpp"
#include "platform/status_item.hpp"

namespace tavro::platform {

struct FakeGeometry {
  PixelPoint position;
  PixelSize outer;
  PixelSize inner;
  PixelSize min_inner;
  bool minimized = false;
  bool fullscreen = false;
  bool always_on_top = false;
  bool top_edge_level = false;
  std::optional<bool> ignore_pointer;  // unset until first changed
  int size_changes = 0;
  int position_changes = 0;
  int level_changes = 0;
};

class FakeScreens final : public Screens {
 public:
  explicit FakeScreens(FakePlatform& platform) : platform_(platform) {}

  // --- test controls ---
  void set_monitors(std::vector<Monitor> monitors, std::optional<std::size_t> primary = 0);
  // The monitor each window is on (index into the monitors); unset: none.
  void put_window_on(const std::string& label, std::optional<std::size_t> monitor);
  // A window's geometry; created from its options (scale 1, at 0,0) on first use.
  FakeGeometry geometry(const std::string& label);
  void set_geometry(const std::string& label, FakeGeometry geometry);
  void fail_operations(bool fail = true);
  // From now on shown_window_changes(label) answers this count, which the test moves on.
  std::shared_ptr<std::atomic<std::uint64_t>> count_shown_changes(const std::string& label);
  int shown_window_calls() const { return shown_window_calls_.load(); }

  // --- Screens ---
  std::optional<Monitor> window_monitor(const std::string& label) override;
  std::optional<Monitor> primary_monitor() override;
  std::vector<Monitor> monitors() override;
  Result<PixelPoint> outer_position(const std::string& label) override;
  Result<PixelSize> outer_size(const std::string& label) override;
  Result<PixelSize> inner_size(const std::string& label) override;
  Result<double> scale_factor(const std::string& label) override;
  Result<std::optional<ShownWindow>> shown_window(const std::string& label) override;
  std::shared_ptr<const std::atomic<std::uint64_t>> shown_window_changes(
      const std::string& label) override;
  Status set_position(const std::string& label, PixelPoint position) override;
  Status set_outer_size(const std::string& label, PixelSize size) override;
  Status set_inner_size(const std::string& label, PixelSize size) override;
  Status set_min_inner_size(const std::string& label, PixelSize size) override;
  Result<bool> is_minimized(const std::string& label) override;
  Result<bool> is_fullscreen(const std::string& label) override;
  Status unminimize(const std::string& label) override;
  Status set_always_on_top(const std::string& label, bool on_top) override;
  Result<bool> has_top_edge_level(const std::string& label) override;
  Status set_top_edge_level(const std::string& label) override;
  Status set_ignore_pointer(const std::string& label, bool ignore) override;

 private:
  // The window's record, or nothing when it does not exist or operations fail.
  FakeGeometry* record(const std::string& label);
  std::optional<Monitor> monitor_at(std::optional<std::size_t> index) const;

  FakePlatform& platform_;
  std::mutex mutex_;
  std::vector<Monitor> monitors_;
  std::optional<std::size_t> primary_;
  std::map<std::string, std::optional<std::size_t>> window_monitor_;
  std::map<std::string, FakeGeometry> geometry_;
  std::map<std::string, std::shared_ptr<std::atomic<std::uint64_t>>> shown_changes_;
  std::atomic<int> shown_window_calls_{0};
  bool failing_ = false;
};

class FakePointerSource final : public PointerSource {
 public:
  void set(std::optional<PointerState> state);
  void fail_open(bool fail = true);
  std::unique_ptr<PointerReader> open() override;
  int reads() const;

 private:
  friend class FakePointerReader;
  mutable std::mutex mutex_;
  std::optional<PointerState> state_;
  bool fail_open_ = false;
  int reads_ = 0;
};

class FakeStatusItems final : public StatusItems {
 public:
  Status create(const StatusItemOptions& options) override;
  Status set_entry_text(const std::string& entry_id, const std::string& text) override;

  void fail_creation(bool fail = true);
  bool created() const;
  std::optional<StatusItemOptions> options() const;
  std::vector<StatusMenuEntry> entries() const;  // with their current texts
  // Chooses an entry as the student would in the menu (runs the menu handler here).
  void choose(const std::string& entry_id);

 private:
  mutable std::mutex mutex_;
  std::optional<StatusItemOptions> options_;
  bool fail_ = false;
};

class FakeGlobalShortcuts final : public GlobalShortcuts {
 public:
  Status grab(const std::string& accelerator, std::function<void()> on_press) override;
  Status release(const std::string& accelerator) override;
  bool can_type(const std::string& accelerator) const override;

  // Another program holds it: grabbing fails.
  void take(const std::string& accelerator);
  // The keymap has no such key.
  void remove_from_keymap(const std::string& accelerator);
  std::set<std::string> grabbed() const;
  // Presses the combination (runs its handler here); false when nothing grabbed it.
  bool press(const std::string& accelerator);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::function<void()>> grabbed_;
  std::set<std::string> taken_;
  std::set<std::string> untypeable_;
};

class FakeLaunchAtLogin final : public LaunchAtLogin {
 public:
  Status enable() override;
  Status disable() override;
  Result<bool> is_enabled() override;
  void fail(bool fail = true);

 private:
  std::mutex mutex_;
  bool enabled_ = false;
  bool fail_ = false;
};

class FakeOpener final : public Opener {
 public:
  Status open_url(const std::string& url) override;
  Status open_folder(const std::filesystem::path& folder) override;
  void fail(bool fail = true);
  std::vector<std::string> opened() const;  // URLs and folders, in order

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> opened_;
  bool fail_ = false;
};

// Termination signals the test sends with request(); the bound's timers run when the test moves
// the clock on with advance(). Main thread (the test's).
class FakeEndRequests final : public EndRequests {
 public:
  void watch(std::function<void(EndSignal)> on_request) override;
  void after(std::chrono::milliseconds delay, std::function<void()> work) override;
  void end_at_once() override { end_at_once_ = true; }
  // A signal arrives; false when nothing watches. After end_at_once() it ends the process
  // (ended_at_once() turns true) instead of reaching the watcher.
  bool request(EndSignal signal = EndSignal::kTerminate);
  bool watching() const { return static_cast<bool>(on_request_); }
  bool ends_at_once() const { return end_at_once_; }
  bool ended_at_once() const { return ended_at_once_; }
  // Moves the clock on and runs the timers that came due, in order.
  void advance(std::chrono::milliseconds by);

 private:
  std::function<void(EndSignal)> on_request_;
  bool end_at_once_ = false;
  bool ended_at_once_ = false;
  std::chrono::milliseconds now_{0};
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> timers_;
};

// Timers that run when the test moves the clock on with advance(). Main thread (the test's).
class FakeMainTimers final : public MainTimers {
 public:
  void after(std::chrono::milliseconds delay, std::function<void()> work) override {
    timers_.emplace_back(now_ + delay, std::move(work));
  }
  // Moves the clock on and runs the timers that came due, in order.
  void advance(std::chrono::milliseconds by);

 private:
  std::chrono::milliseconds now_{0};
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> timers_;
};

struct FakeDesktop {
  explicit FakeDesktop(FakePlatform& platform);
  // Registers every facility as managed state of the application.
  void register_in(app::App& app) const;

  std::shared_ptr<FakeScreens> screens;
  std::shared_ptr<FakePointerSource> pointer = std::make_shared<FakePointerSource>();
  std::shared_ptr<FakeStatusItems> status_items = std::make_shared<FakeStatusItems>();
  std::shared_ptr<FakeGlobalShortcuts> shortcuts = std::make_shared<FakeGlobalShortcuts>();
  std::shared_ptr<FakeLaunchAtLogin> launch_at_login = std::make_shared<FakeLaunchAtLogin>();
  std::shared_ptr<FakeOpener> opener = std::make_shared<FakeOpener>();
  std::shared_ptr<FakeEndRequests> end_requests = std::make_shared<FakeEndRequests>();
  std::shared_ptr<FakeMainTimers> timers = std::make_shared<FakeMainTimers>();
};

}  // namespace tavro::platform
