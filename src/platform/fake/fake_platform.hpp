// In-memory Platform for unit tests: no display, no threads of its own.
//
// Main thread: work posted with post() (from any thread) waits in a queue until the test
// calls pump() or pump_until(); on_main_thread() is true only on the pumping thread while it
// runs queued work (or inside run(), send_command() and fire_window_event()). Everything the
// real platform delivers "later on the main thread" is therefore visible only after a pump.
//
// Windows: create_window() records the options; show/hide/focus/title/minimize/maximize change
// the record (window(label)). Events: emit_to_label()/emit_to_all() queue the delivery; after a
// pump they appear in events(label), in the order sent, for windows that existed at delivery.
// Commands: send_command() hands a request to the command sink as if the page in a window sent
// it (the sink runs on the fake main thread) and gives a probe for the answer.
//
// Typical use:
//   FakePlatform fake;
//   fake.create_window({.label = "workspace", .url = "index.html?window=workspace"});
//   fake.set_command_sink(my_sink);
//   auto answer = fake.send_command("workspace", "app_info");
//   fake.pump_until([&] { return answer->answered(); });
//   EXPECT_TRUE(answer->ok());
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/app_origin.hpp"
#include "platform/page_channel.hpp"
#include "platform/platform.hpp"

namespace tavro::platform {

struct FakeWindow {
  WindowOptions options;  // as given to create_window
  std::string title;
  bool visible = false;
  bool focused = false;
  bool minimized = false;
  bool maximized = false;
  int drag_starts = 0;
};

struct EmittedEvent {
  std::string event;
  std::string payload_json;
  bool operator==(const EmittedEvent&) const = default;
};

// The answer to one injected command; thread-safe.
class ReplyProbe {
 public:
  bool answered() const;
  bool ok() const;     // only meaningful once answered
  Json value() const;  // the resolved value, or the rejection value
  // Whether the answer was given on the fake main thread.
  bool answered_on_main_thread() const;
  // The reply text the page would receive ({"ok","value"}), once answered.
  std::string page_text() const;

 private:
  friend class FakePlatform;
  mutable std::mutex mutex_;
  bool answered_ = false;
  bool ok_ = false;
  bool on_main_ = false;
  Json value_;
};

class FakePlatform : public Platform {
 public:
  FakePlatform();
  ~FakePlatform() override;

  // --- Platform ---
  // Runs on_ready, then pumps (waiting for posted work) until request_exit.
  int run(std::function<void()> on_ready) override;
  void request_exit(int status) override;
  bool exit_requested() const override { return exit_status().has_value(); }
  void post(std::function<void()> work) override;
  bool on_main_thread() const override;

  void set_asset_server(AssetServer server) override;
  void set_command_sink(CommandSink sink) override;
  void set_window_event_handler(WindowEventHandler handler) override;

  Status create_window(const WindowOptions& options) override;
  Status show_window(const std::string& label) override;
  Status hide_window(const std::string& label) override;
  Status focus_window(const std::string& label) override;
  Status set_window_title(const std::string& label, const std::string& title) override;
  Status minimize_window(const std::string& label) override;
  Status toggle_maximize_window(const std::string& label) override;
  Status start_dragging_window(const std::string& label) override;
  bool window_exists(const std::string& label) const override;
  bool is_window_visible(const std::string& label) const override;
  bool is_window_maximized(const std::string& label) const override;
  std::vector<std::string> window_labels() const override;
  void add_window_listener(const std::string& label,
                           std::function<void(const WindowEvent&)> listener) override;

  void emit_to_label(const std::string& label, const std::string& event,
                     std::string payload_json) override;
  void emit_to_all(const std::string& event, std::string payload_json) override;
  // Fails for a missing window and for one whose operations were made to fail.
  bool deliver_to_label(const std::string& label, const std::string& event,
                        const std::string& payload_json) override;

  // --- test controls ---
  // Runs the work queued so far (and work it queues in turn) on this thread; returns how many
  // items ran.
  std::size_t pump();
  // Pumps until done() is true, waiting for work posted from other threads; false on timeout.
  bool pump_until(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(5));
  std::size_t queued() const;

  // Sends a command as the page in window_label would. The sink runs at once on the fake main
  // thread; the answer lands in the probe from whatever thread gives it.
  std::shared_ptr<ReplyProbe> send_command(const std::string& window_label, std::string command,
                                           CommandPayload payload = nlohmann::json::object(),
                                           std::string origin = std::string(kAppOrigin),
                                           std::optional<std::string> webview_label = {});
  // The same through the page wire format ({"cmd","args"} / {"cmd","bytes"} text).
  std::shared_ptr<ReplyProbe> send_page_message(const std::string& window_label,
                                                std::string_view wire_text,
                                                std::string origin = std::string(kAppOrigin));

  // Delivers a window event as the windowing system would (global handler, then listeners) on
  // the fake main thread.
  void fire_window_event(const std::string& label, const WindowEvent& event);

  // Fetches a page or asset as a web view would, through the asset server.
  std::optional<Asset> fetch(std::string_view path) const;

  // Window operations on label fail from now on (creation included), as a vanished or
  // refusing window would.
  void fail_window_operations(const std::string& label, bool fail = true);

  std::optional<FakeWindow> window(const std::string& label) const;
  std::vector<EmittedEvent> events(const std::string& label) const;
  void clear_events();
  std::optional<int> exit_status() const;

 private:
  class MainScope;
  Status window_op(const std::string& label, const std::function<void(FakeWindow&)>& change);
  std::optional<std::function<void()>> take_work();
  Reply probe_reply(const std::shared_ptr<ReplyProbe>& probe) const;

  mutable std::mutex mutex_;
  std::condition_variable work_arrived_;
  std::deque<std::function<void()>> queue_;
  std::optional<int> exit_status_;

  std::map<std::string, FakeWindow> windows_;
  std::map<std::string, std::vector<std::function<void(const WindowEvent&)>>> listeners_;
  std::map<std::string, std::vector<EmittedEvent>> events_;
  std::map<std::string, bool> failing_;

  AssetServer asset_server_;
  CommandSink command_sink_;
  WindowEventHandler window_event_handler_;

  // The thread that currently acts as the main thread (default id: none).
  std::atomic<std::thread::id> main_thread_{};
  int main_depth_ = 0;  // touched only by the thread in main_thread_
};

}  // namespace tavro::platform
