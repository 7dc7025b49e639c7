/*
 * In-memory doubles of the desktop services for tests. Each keeps its state behind its own mutex,
 * except the end-request and timer fakes, which lock nothing and keep time on a fake clock moved
 * by advance. Tests steer the fakes with setters such as set_monitors, fail_operations, take or
 * fail, and read back what the code under test did. FakeDesktop::register_in installs them as the
 * application's managed state. FakeScreens builds window records lazily from the window options
 * FakePlatform holds, so a window must exist there before its geometry can be read or changed.
 */
#include "platform/fake/fake_desktop.hpp"

#include <algorithm>
#include <cmath>

#include "platform/window_error.hpp"

namespace tavro::platform {

// --- screens ---

void FakeScreens::set_monitors(std::vector<Monitor> monitors, std::optional<std::size_t> primary) {
  std::lock_guard lock(mutex_);
  monitors_ = std::move(monitors);
  primary_ = primary;
}

void FakeScreens::put_window_on(const std::string& label, std::optional<std::size_t> monitor) {
  std::lock_guard lock(mutex_);
  window_monitor_[label] = monitor;
}

// Called with mutex_ held. Returns null while failing_ is set or when FakePlatform has no such
// window. Otherwise it creates the record on first use, with outer and inner size both taken from
// the window's options, truncated and at least 1: a 0.4 by 300.7 window starts as 1 by 300.
FakeGeometry* FakeScreens::record(const std::string& label) {
  if (failing_) return nullptr;
  auto window = platform_.window(label);
  if (!window) return nullptr;
  auto [it, inserted] = geometry_.try_emplace(label);
  if (inserted) {
    const auto w = static_cast<std::uint32_t>(std::max(1.0, window->options.width));
    const auto h = static_cast<std::uint32_t>(std::max(1.0, window->options.height));
    it->second.outer = {w, h};
    it->second.inner = {w, h};
    it->second.always_on_top = window->options.always_on_top;
  }
  return &it->second;
}

FakeGeometry FakeScreens::geometry(const std::string& label) {
  std::lock_guard lock(mutex_);
  // failing_ is cleared around the lookup so tests can read a window's geometry while operations
  // are set to fail; the flag is restored afterwards.
  const bool failing = std::exchange(failing_, false);
  auto* found = record(label);
  failing_ = failing;
  return found ? *found : FakeGeometry{};
}

void FakeScreens::set_geometry(const std::string& label, FakeGeometry geometry) {
  std::lock_guard lock(mutex_);
  geometry_[label] = geometry;
}

void FakeScreens::fail_operations(bool fail) {
  std::lock_guard lock(mutex_);
  failing_ = fail;
}

std::optional<Monitor> FakeScreens::monitor_at(std::optional<std::size_t> index) const {
  // Called with mutex_ held. An unset or out-of-range index yields no monitor.
  if (!index || *index >= monitors_.size()) return std::nullopt;
  return monitors_[*index];
}

std::optional<Monitor> FakeScreens::window_monitor(const std::string& label) {
  std::lock_guard lock(mutex_);
  auto it = window_monitor_.find(label);
  return it == window_monitor_.end() ? std::nullopt : monitor_at(it->second);
}

std::optional<Monitor> FakeScreens::primary_monitor() {
  std::lock_guard lock(mutex_);
  return monitor_at(primary_);
}

std::vector<Monitor> FakeScreens::monitors() {
  std::lock_guard lock(mutex_);
  return monitors_;
}

// Opens each single-window operation below. It locks mutex_ and looks the record up, creating it
// on first use. While operations fail, or when the window is unknown, it returns the
// window-unavailable error; otherwise g points to the record for the rest of the body.
#define TAVRO_FAKE_WINDOW(label) \
  std::lock_guard lock(mutex_);  \
  auto* g = record(label);       \
  if (g == nullptr) return window_unavailable(label)

Result<PixelPoint> FakeScreens::outer_position(const std::string& label) {
  TAVRO_FAKE_WINDOW(label);
  return g->position;
}
Result<PixelSize> FakeScreens::outer_size(const std::string& label) {
  TAVRO_FAKE_WINDOW(label);
  return g->outer;
}
Result<PixelSize> FakeScreens::inner_size(const std::string& label) {
  TAVRO_FAKE_WINDOW(label);
  return g->inner;
}
Result<double> FakeScreens::scale_factor(const std::string& label) {
  std::lock_guard lock(mutex_);
  if (record(label) == nullptr) return window_unavailable(label);
  auto it = window_monitor_.find(label);
  // A window never placed on a monitor takes the primary monitor's scale. With neither known, the
  // scale is 1.0.
  auto monitor = it == window_monitor_.end() ? monitor_at(primary_) : monitor_at(it->second);
  return monitor ? monitor->scale : 1.0;
}
std::shared_ptr<std::atomic<std::uint64_t>> FakeScreens::count_shown_changes(
    const std::string& label) {
  std::lock_guard lock(mutex_);
  auto& count = shown_changes_[label];
  if (!count) count = std::make_shared<std::atomic<std::uint64_t>>(0);
  return count;
}

std::shared_ptr<const std::atomic<std::uint64_t>> FakeScreens::shown_window_changes(
    const std::string& label) {
  std::lock_guard lock(mutex_);
  const auto found = shown_changes_.find(label);
  return found == shown_changes_.end() ? nullptr : found->second;
}

Result<std::optional<ShownWindow>> FakeScreens::shown_window(const std::string& label) {
  // Counted before anything else, so lookups that fail and lookups of hidden windows count too.
  ++shown_window_calls_;
  {
    // The lock covers only this check, because scale_factor and outer_position below each lock
    // mutex_ themselves.
    std::lock_guard lock(mutex_);
    if (record(label) == nullptr) return window_unavailable(label);
  }
  // A hidden window is a success with no value, not an error.
  if (!platform_.is_window_visible(label)) return std::optional<ShownWindow>{};
  auto scale = scale_factor(label);
  auto position = outer_position(label);
  // Both values are fetched before either is checked; when both failed, the scale's error is the
  // one returned.
  if (!scale.ok()) return std::move(scale).error();
  if (!position.ok()) return std::move(position).error();
  return std::optional<ShownWindow>{ShownWindow{scale.value(), position.value()}};
}
Status FakeScreens::set_position(const std::string& label, PixelPoint position) {
  TAVRO_FAKE_WINDOW(label);
  g->position = position;
  ++g->position_changes;
  return Ok{};
}
Status FakeScreens::set_outer_size(const std::string& label, PixelSize size) {
  TAVRO_FAKE_WINDOW(label);
  // The frame, outer minus inner and never below zero, is kept across the resize. With outer
  // 810x640 and inner 800x600 the frame is 10x40, so an outer size of 1010x740 makes inner
  // 1000x700.
  const std::uint32_t frame_w = g->outer.width - std::min(g->outer.width, g->inner.width);
  const std::uint32_t frame_h = g->outer.height - std::min(g->outer.height, g->inner.height);
  g->outer = size;
  g->inner = {size.width - std::min(size.width, frame_w),
              size.height - std::min(size.height, frame_h)};
  ++g->size_changes;
  return Ok{};
}
Status FakeScreens::set_inner_size(const std::string& label, PixelSize size) {
  TAVRO_FAKE_WINDOW(label);
  const std::uint32_t frame_w = g->outer.width - std::min(g->outer.width, g->inner.width);
  const std::uint32_t frame_h = g->outer.height - std::min(g->outer.height, g->inner.height);
  g->inner = size;
  // The reverse case: the frame kept above is added to the new inner size.
  g->outer = {size.width + frame_w, size.height + frame_h};
  ++g->size_changes;
  return Ok{};
}
Status FakeScreens::set_min_inner_size(const std::string& label, PixelSize size) {
  TAVRO_FAKE_WINDOW(label);
  g->min_inner = size;
  return Ok{};
}
Result<bool> FakeScreens::is_minimized(const std::string& label) {
  TAVRO_FAKE_WINDOW(label);
  // record() succeeds only when platform_.window(label) found the window, so the dereference has a
  // window. A minimized flag in either place counts.
  return g->minimized || platform_.window(label)->minimized;
}
Result<bool> FakeScreens::is_fullscreen(const std::string& label) {
  TAVRO_FAKE_WINDOW(label);
  return g->fullscreen;
}
Status FakeScreens::unminimize(const std::string& label) {
  TAVRO_FAKE_WINDOW(label);
  // Clears only this record's flag; a minimized flag on FakePlatform's window still makes
  // is_minimized report true.
  g->minimized = false;
  return Ok{};
}
Status FakeScreens::set_always_on_top(const std::string& label, bool on_top) {
  TAVRO_FAKE_WINDOW(label);
  g->always_on_top = on_top;
  // Setting the level here always drops the top-edge level, while set_top_edge_level also turns
  // always-on-top on; both count in level_changes.
  g->top_edge_level = false;
  ++g->level_changes;
  return Ok{};
}
Result<bool> FakeScreens::has_top_edge_level(const std::string& label) {
  TAVRO_FAKE_WINDOW(label);
  return g->top_edge_level;
}
Status FakeScreens::set_top_edge_level(const std::string& label) {
  TAVRO_FAKE_WINDOW(label);
  g->top_edge_level = true;
  g->always_on_top = true;
  ++g->level_changes;
  return Ok{};
}
Status FakeScreens::set_ignore_pointer(const std::string& label, bool ignore) {
  TAVRO_FAKE_WINDOW(label);
  g->ignore_pointer = ignore;
  return Ok{};
}

#undef TAVRO_FAKE_WINDOW

// --- pointer ---

class FakePointerReader final : public PointerReader {
 public:
  explicit FakePointerReader(FakePointerSource& source) : source_(source) {}
  std::optional<PointerState> read() override {
    // Reads under the source's mutex and adds to the source's shared read count. The reader holds
    // a reference to its source, so the source must outlive every reader it opened.
    std::lock_guard lock(source_.mutex_);
    ++source_.reads_;
    return source_.state_;
  }

 private:
  FakePointerSource& source_;
};

void FakePointerSource::set(std::optional<PointerState> state) {
  std::lock_guard lock(mutex_);
  state_ = state;
}
void FakePointerSource::fail_open(bool fail) {
  std::lock_guard lock(mutex_);
  fail_open_ = fail;
}
std::unique_ptr<PointerReader> FakePointerSource::open() {
  std::lock_guard lock(mutex_);
  // While fail_open(true) is in effect, open yields null instead of a reader.
  if (fail_open_) return nullptr;
  return std::make_unique<FakePointerReader>(*this);
}
int FakePointerSource::reads() const {
  std::lock_guard lock(mutex_);
  return reads_;
}

// --- status item ---

Status FakeStatusItems::create(const StatusItemOptions& options) {
  std::lock_guard lock(mutex_);
  // A second creation is refused just as a forced failure is, so the fake holds at most one status
  // item.
  if (fail_ || options_)
    return native_error("STATUS_ITEM", "Das Statussymbol konnte nicht erstellt werden.");
  options_ = options;
  return Ok{};
}
Status FakeStatusItems::set_entry_text(const std::string& entry_id, const std::string& text) {
  std::lock_guard lock(mutex_);
  if (options_) {
    // Changes the first entry with that id. With no item created, or no such id, it returns the
    // missing-entry error.
    for (auto& entry : options_->entries) {
      if (entry.id == entry_id) {
        entry.text = text;
        return Ok{};
      }
    }
  }
  return native_error("STATUS_ITEM", "Der Menüeintrag fehlt.");
}
void FakeStatusItems::fail_creation(bool fail) {
  std::lock_guard lock(mutex_);
  fail_ = fail;
}
bool FakeStatusItems::created() const {
  std::lock_guard lock(mutex_);
  return options_.has_value();
}
std::optional<StatusItemOptions> FakeStatusItems::options() const {
  std::lock_guard lock(mutex_);
  return options_;
}
std::vector<StatusMenuEntry> FakeStatusItems::entries() const {
  std::lock_guard lock(mutex_);
  return options_ ? options_->entries : std::vector<StatusMenuEntry>{};
}
void FakeStatusItems::choose(const std::string& entry_id) {
  std::function<void(const std::string&)> handler;
  {
    // The handler is copied under the lock and called after the lock is released, so a handler may
    // call other methods of this fake.
    std::lock_guard lock(mutex_);
    if (options_) handler = options_->on_menu;
  }
  if (handler) handler(entry_id);
}

// --- global shortcuts ---

Status FakeGlobalShortcuts::grab(const std::string& accelerator, std::function<void()> on_press) {
  std::lock_guard lock(mutex_);
  // An accelerator taken elsewhere (through take) and one already grabbed here are refused with
  // the same error.
  if (taken_.count(accelerator) > 0 || grabbed_.count(accelerator) > 0) {
    return native_error("SHORTCUT_UNAVAILABLE", "Der Shortcut ist bereits belegt.");
  }
  grabbed_[accelerator] = std::move(on_press);
  return Ok{};
}
Status FakeGlobalShortcuts::release(const std::string& accelerator) {
  std::lock_guard lock(mutex_);
  // Releasing an accelerator that is not grabbed fails.
  if (grabbed_.erase(accelerator) == 0) {
    return native_error("SHORTCUT_UNAVAILABLE", "Der Shortcut ist bereits belegt.");
  }
  return Ok{};
}
bool FakeGlobalShortcuts::can_type(const std::string& accelerator) const {
  std::lock_guard lock(mutex_);
  // True until remove_from_keymap marks the accelerator; grab does not consult this set.
  return untypeable_.count(accelerator) == 0;
}
void FakeGlobalShortcuts::remove_from_keymap(const std::string& accelerator) {
  std::lock_guard lock(mutex_);
  untypeable_.insert(accelerator);
}
void FakeGlobalShortcuts::take(const std::string& accelerator) {
  std::lock_guard lock(mutex_);
  taken_.insert(accelerator);
}
std::set<std::string> FakeGlobalShortcuts::grabbed() const {
  std::lock_guard lock(mutex_);
  std::set<std::string> out;
  for (const auto& [accelerator, handler] : grabbed_) out.insert(accelerator);
  return out;
}
bool FakeGlobalShortcuts::press(const std::string& accelerator) {
  std::function<void()> handler;
  {
    std::lock_guard lock(mutex_);
    auto it = grabbed_.find(accelerator);
    // False when nothing is grabbed for the accelerator; otherwise the handler runs outside the
    // lock, as in choose.
    if (it == grabbed_.end()) return false;
    handler = it->second;
  }
  handler();
  return true;
}

// --- launch at login ---

Status FakeLaunchAtLogin::enable() {
  std::lock_guard lock(mutex_);
  // While fail is set, every call, reading included, returns AUTOSTART_FAILED and leaves enabled_
  // as it was.
  if (fail_) return native_error("AUTOSTART_FAILED", "Der Autostart konnte nicht geändert werden.");
  enabled_ = true;
  return Ok{};
}
Status FakeLaunchAtLogin::disable() {
  std::lock_guard lock(mutex_);
  if (fail_) return native_error("AUTOSTART_FAILED", "Der Autostart konnte nicht geändert werden.");
  enabled_ = false;
  return Ok{};
}
Result<bool> FakeLaunchAtLogin::is_enabled() {
  std::lock_guard lock(mutex_);
  if (fail_) return native_error("AUTOSTART_FAILED", "Der Autostart konnte nicht geändert werden.");
  return enabled_;
}
void FakeLaunchAtLogin::fail(bool fail) {
  std::lock_guard lock(mutex_);
  fail_ = fail;
}

// --- opener ---

Status FakeOpener::open_url(const std::string& url) {
  std::lock_guard lock(mutex_);
  if (fail_) return native_error("BROWSER_OPEN", "Der Systembrowser konnte nicht geöffnet werden.");
  // URLs and folders go into one list in call order, a folder as its path string.
  opened_.push_back(url);
  return Ok{};
}
Status FakeOpener::open_folder(const std::filesystem::path& folder) {
  std::lock_guard lock(mutex_);
  if (fail_)
    return native_error("LOG_FOLDER_OPEN_FAILED",
                        "Der Protokollordner konnte nicht geöffnet werden.");
  opened_.push_back(folder.string());
  return Ok{};
}
void FakeOpener::fail(bool fail) {
  std::lock_guard lock(mutex_);
  fail_ = fail;
}
std::vector<std::string> FakeOpener::opened() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

// --- the bundle ---

FakeDesktop::FakeDesktop(FakePlatform& platform)
    : screens(std::make_shared<FakeScreens>(platform)) {}

void FakeDesktop::register_in(app::App& app) const {
  // Each fake is registered under its interface type, so code that asks the application for
  // Screens or Opener gets these fakes.
  app.manage<Screens>(screens);
  app.manage<PointerSource>(pointer);
  app.manage<StatusItems>(status_items);
  app.manage<GlobalShortcuts>(shortcuts);
  app.manage<LaunchAtLogin>(launch_at_login);
  app.manage<Opener>(opener);
  app.manage<EndRequests>(end_requests);
  app.manage<MainTimers>(timers);
}

void FakeEndRequests::watch(std::function<void(EndSignal)> on_request) {
  // Only the first handler is kept; a later watch leaves it in place.
  if (!on_request_) on_request_ = std::move(on_request);
}

void FakeEndRequests::after(std::chrono::milliseconds delay, std::function<void()> work) {
  // Timers are stamped with the fake clock, which moves only through advance.
  timers_.emplace_back(now_ + delay, std::move(work));
}

bool FakeEndRequests::request(EndSignal signal) {
  // The return value tells whether the request was taken. After end_at_once it is recorded as an
  // immediate end without calling the handler; before watch it is not taken at all.
  if (end_at_once_) {
    ended_at_once_ = true;
    return true;
  }
  if (!on_request_) return false;
  on_request_(signal);
  return true;
}

namespace {

// Runs every timer due by `now`, in the order they were set, including those a timer's work
// sets meanwhile.
void run_due_timers(
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>>& timers,
    std::chrono::milliseconds now) {
  // The search starts again from the front after every run, because the work may add timers and
  // the erase shifts the entries; a timer that running work sets for a time already reached also
  // runs in this call. With timers at 50 ms and 20 ms set in that order and advance(60), the 50 ms
  // one runs first.
  for (;;) {
    auto due = std::find_if(timers.begin(), timers.end(),
                            [now](const auto& timer) { return timer.first <= now; });
    if (due == timers.end()) return;
    auto work = std::move(due->second);
    // The work is moved out and its entry erased before it runs, so work that sets a new timer
    // cannot disturb the entry being run.
    timers.erase(due);
    if (work) work();
  }
}

}  // namespace

void FakeEndRequests::advance(std::chrono::milliseconds by) {
  now_ += by;
  run_due_timers(timers_, now_);
}

void FakeMainTimers::advance(std::chrono::milliseconds by) {
  // A clock of its own, separate from FakeEndRequests: advancing one runs none of the other's
  // timers.
  now_ += by;
  run_due_timers(timers_, now_);
}

}  // namespace tavro::platform
