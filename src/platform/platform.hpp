// The narrow interface through which the application reaches the desktop: the run loop,
// windows with their web views, page serving, the command channel and events. Two
// implementations: GTK3 + WebKitGTK (the real program) and an in-memory fake for tests.
// Further desktop facilities have small interfaces of their own beside this one (dialogs,
// screens, pointer, status item, global shortcut, launch at login, opener).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/command_request.hpp"
#include "tavro/common/result.hpp"

namespace tavro::platform {

// Options of one window with its single web view (sizes in logical points).
struct WindowOptions {
  std::string label;
  std::string url;  // page path under the application's origin, e.g. "index.html?window=bar"
  std::string title;
  double width = 800;
  double height = 600;
  double min_width = 0;
  double min_height = 0;
  bool decorations = true;
  bool transparent = false;  // RGBA window, web-view background alpha 0
  bool always_on_top = false;
  // Shown on every virtual desktop of the screen, not only on the one it was mapped on.
  bool on_all_desktops = false;
  bool resizable = true;  // by the user; the program may always resize
  bool visible = true;
  bool focused = true;
  bool shadow = true;
  bool accept_first_mouse = false;
  bool drag_drop_enabled = true;  // the web view's own file-drop handling
  bool zoom_hotkeys_enabled = true;
  // Called for every navigation of the web view; false refuses it.
  std::function<bool(std::string_view url)> navigation_guard;
};

enum class WindowEventKind {
  kCloseRequested,
  kScaleFactorChanged,
  kDestroyed,
  // The window's page is gone: it began to load anew (a reload, or after its process ended) or
  // its process ended. What the old page had heard or said no longer holds for the next one.
  kPageGone,
  // Files dragged from another program over a window whose web view's own file-drop handling
  // is on: entering, moving, leaving, and the drop with the files' local paths.
  kDragEnter,
  kDragOver,
  kDragLeave,
  kDragDrop,
};

struct WindowEvent {
  WindowEventKind kind;
  double scale_factor = 1.0;
  std::vector<std::string> paths;  // kDragDrop: the dropped files, in drop order
};

// A served page or asset.
struct Asset {
  std::vector<std::uint8_t> bytes;
  std::string content_type;
  std::optional<std::string> content_security_policy;  // set for HTML pages
};

using AssetServer = std::function<std::optional<Asset>(std::string_view path)>;
using CommandSink = std::function<void(CommandRequest)>;
using WindowEventHandler = std::function<void(const std::string& label, const WindowEvent&)>;

class Platform {
 public:
  virtual ~Platform() = default;

  // --- run loop (main thread) ---
  // Runs the event loop; on_ready runs once on the main thread when the loop is up. Returns
  // the exit status given to request_exit.
  virtual int run(std::function<void()> on_ready) = 0;
  // Orderly exit with a status; callable from any thread.
  virtual void request_exit(int status) = 0;
  // Main thread: whether the exit has begun. Work queued before it may still run, but the
  // program is ending and must not promise anyone it will act on something.
  virtual bool exit_requested() const = 0;
  // Queues work for the main thread; callable from any thread, never blocks.
  virtual void post(std::function<void()> work) = 0;
  virtual bool on_main_thread() const = 0;

  // --- pages and commands (set before run) ---
  // Called for each page request, possibly on worker threads: the server must be thread-safe.
  virtual void set_asset_server(AssetServer server) = 0;
  // Receives every command message with the caller's window, web view and origin taken from
  // the platform's own records; called on the main thread.
  virtual void set_command_sink(CommandSink sink) = 0;
  // A close request never closes the window by itself; the handler decides (normally: hide).
  virtual void set_window_event_handler(WindowEventHandler handler) = 0;

  // --- windows (main thread) ---
  virtual Status create_window(const WindowOptions& options) = 0;
  virtual Status show_window(const std::string& label) = 0;
  virtual Status hide_window(const std::string& label) = 0;
  virtual Status focus_window(const std::string& label) = 0;
  virtual Status set_window_title(const std::string& label, const std::string& title) = 0;
  virtual Status minimize_window(const std::string& label) = 0;
  virtual Status toggle_maximize_window(const std::string& label) = 0;
  virtual Status start_dragging_window(const std::string& label) = 0;
  virtual bool window_exists(const std::string& label) const = 0;
  virtual bool is_window_visible(const std::string& label) const = 0;
  virtual bool is_window_maximized(const std::string& label) const = 0;
  virtual std::vector<std::string> window_labels() const = 0;
  // Adds a listener for one window's events besides the global handler.
  virtual void add_window_listener(const std::string& label,
                                   std::function<void(const WindowEvent&)> listener) = 0;

  // --- events to pages (any thread, fire-and-forget, in order per window) ---
  // payload_json is the JSON text of the payload.
  virtual void emit_to_label(const std::string& label, const std::string& event,
                             std::string payload_json) = 0;
  virtual void emit_to_all(const std::string& event, std::string payload_json) = 0;
  // Main thread only: hands the event to one window's page now and tells whether it was
  // handed over. False when no such window exists or its page is not ours to talk to.
  virtual bool deliver_to_label(const std::string& label, const std::string& event,
                                const std::string& payload_json) = 0;
};

// Runs work on the main thread and waits up to timeout for it; runs inline when already on
// the main thread. Gives nothing when the timeout passed.
template <class Fn>
auto run_on_main_and_wait(Platform& platform, Fn work, std::chrono::milliseconds timeout)
    -> std::optional<decltype(work())> {
  using Value = decltype(work());
  if (platform.on_main_thread()) return std::optional<Value>(work());
  auto task = std::make_shared<std::packaged_task<Value()>>(std::move(work));
  auto done = task->get_future();
  platform.post([task] { (*task)(); });
  if (done.wait_for(timeout) != std::future_status::ready) return std::nullopt;
  return std::optional<Value>(done.get());
}

// Runs work on the main thread within timeout, or not at all: unlike run_on_main_and_wait, work
// that had not started when the time ran out is abandoned and never runs later. For hand-overs
// whose success someone outside waits to hear about (an acknowledgement must not claim what
// happened too late to count, or never).
template <class Fn>
auto run_on_main_within(Platform& platform, Fn work, std::chrono::milliseconds timeout)
    -> std::optional<decltype(work())> {
  using Value = decltype(work());
  if (platform.on_main_thread()) return std::optional<Value>(work());
  struct Slot {
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool abandoned = false;
    std::optional<Value> value;
  };
  auto slot = std::make_shared<Slot>();
  platform.post([slot, work = std::move(work)]() mutable {
    {
      std::lock_guard lock(slot->mutex);
      if (slot->abandoned) return;
      slot->started = true;
    }
    auto value = work();
    std::lock_guard lock(slot->mutex);
    slot->value.emplace(std::move(value));
    slot->changed.notify_all();
  });
  std::unique_lock lock(slot->mutex);
  if (!slot->changed.wait_for(lock, timeout, [&] { return slot->value.has_value(); })) {
    if (!slot->started) {
      slot->abandoned = true;
      return std::nullopt;
    }
    // Already running on the main thread: its outcome is what happened, so wait for it.
    slot->changed.wait(lock, [&] { return slot->value.has_value(); });
  }
  return std::move(slot->value);
}

}  // namespace tavro::platform
