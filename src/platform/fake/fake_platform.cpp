#include "platform/fake/fake_platform.hpp"

#include <cassert>
#include <utility>

#include "platform/window_error.hpp"

namespace tavro::platform {

// --- ReplyProbe ---

bool ReplyProbe::answered() const {
  std::lock_guard lock(mutex_);
  return answered_;
}

bool ReplyProbe::ok() const {
  std::lock_guard lock(mutex_);
  return ok_;
}

Json ReplyProbe::value() const {
  std::lock_guard lock(mutex_);
  return value_;
}

bool ReplyProbe::answered_on_main_thread() const {
  std::lock_guard lock(mutex_);
  return on_main_;
}

// An unanswered probe gives an empty string; an answered one encodes ok_ and value_ the same way a
// page reply is encoded.
std::string ReplyProbe::page_text() const {
  std::lock_guard lock(mutex_);
  return answered_ ? encode_page_reply(ok_, value_) : std::string();
}

// --- main-thread scope ---

// Marks the current thread as the main thread for its lifetime (nestable on one thread).
class FakePlatform::MainScope {
 public:
  // The first scope on a thread claims the main-thread id, and nested scopes on that thread only
  // raise the depth. Example: pump() called from work inside run() takes the depth from 1 to 2,
  // and leaving it returns the depth to 1 with the id still set.
  explicit MainScope(FakePlatform& owner) : owner_(owner) {
    const auto me = std::this_thread::get_id();
    if (owner_.main_depth_ == 0 || owner_.main_thread_.load() != me) {
      [[maybe_unused]] const auto previous = owner_.main_thread_.exchange(me);
      assert(previous == std::thread::id() && "two threads pumping the fake main queue at once");
      owner_.main_depth_ = 0;
    }
    ++owner_.main_depth_;
  }
  // Only the outermost scope clears the id, after which on_main_thread() answers false on every
  // thread.
  ~MainScope() {
    if (--owner_.main_depth_ == 0) owner_.main_thread_.store(std::thread::id());
  }
  MainScope(const MainScope&) = delete;
  MainScope& operator=(const MainScope&) = delete;

 private:
  FakePlatform& owner_;
};

// --- FakePlatform ---

FakePlatform::FakePlatform() = default;

// The queued work is moved out under the lock and destroyed when `pending` leaves scope, after
// mutex_ has been released.
FakePlatform::~FakePlatform() {
  // Queued work may own Replies; destroying them answers their probes, which is harmless.
  std::deque<std::function<void()>> pending;
  {
    std::lock_guard lock(mutex_);
    pending.swap(queue_);
  }
}

// The main scope covers on_ready and every work item. The exit check comes before the queue check,
// so once request_exit() has run, any work still queued is left unrun. Each item runs outside the
// lock, so it may post more work.
int FakePlatform::run(std::function<void()> on_ready) {
  MainScope scope(*this);
  if (on_ready) on_ready();
  for (;;) {
    std::function<void()> work;
    {
      std::unique_lock lock(mutex_);
      work_arrived_.wait(lock, [&] { return exit_status_.has_value() || !queue_.empty(); });
      if (exit_status_) return *exit_status_;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    work();
  }
}

// Only the first status is kept; later requests do not overwrite it. The notification wakes run()
// so it can return.
void FakePlatform::request_exit(int status) {
  {
    std::lock_guard lock(mutex_);
    if (!exit_status_) exit_status_ = status;
  }
  work_arrived_.notify_all();
}

// Work runs in FIFO order. The notification wakes run() or a pump_until() that is waiting.
void FakePlatform::post(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }
  work_arrived_.notify_all();
}

bool FakePlatform::on_main_thread() const {
  return main_thread_.load() == std::this_thread::get_id();
}

void FakePlatform::set_asset_server(AssetServer server) {
  std::lock_guard lock(mutex_);
  asset_server_ = std::move(server);
}

void FakePlatform::set_command_sink(CommandSink sink) {
  std::lock_guard lock(mutex_);
  command_sink_ = std::move(sink);
}

void FakePlatform::set_window_event_handler(WindowEventHandler handler) {
  std::lock_guard lock(mutex_);
  window_event_handler_ = std::move(handler);
}

// Creation fails for a label marked failing or one already in use; failing_[] adds a false entry
// for labels not yet seen. Focus moves to the new window only when it is both visible and focused,
// and then every other window loses focus.
Status FakePlatform::create_window(const WindowOptions& options) {
  std::lock_guard lock(mutex_);
  if (failing_[options.label] || windows_.count(options.label) != 0) {
    return window_unavailable(options.label);
  }
  FakeWindow window;
  window.options = options;
  window.title = options.title;
  window.visible = options.visible;
  if (options.visible && options.focused) {
    for (auto& [label, other] : windows_) other.focused = false;
    window.focused = true;
  }
  windows_.emplace(options.label, std::move(window));
  return Ok{};
}

// Shared path for single-window changes. `change` runs while mutex_ is held, so it must not call
// back into the platform.
Status FakePlatform::window_op(const std::string& label,
                               const std::function<void(FakeWindow&)>& change) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end() || failing_[label]) return window_unavailable(label);
  change(it->second);
  return Ok{};
}

Status FakePlatform::show_window(const std::string& label) {
  return window_op(label, [](FakeWindow& w) {
    w.visible = true;
    w.minimized = false;
  });
}

Status FakePlatform::hide_window(const std::string& label) {
  return window_op(label, [](FakeWindow& w) {
    w.visible = false;
    w.focused = false;
  });
}

// Written out in full rather than through window_op, because it must clear focus on every window.
// Focusing also shows and unminimizes the target.
Status FakePlatform::focus_window(const std::string& label) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end() || failing_[label]) return window_unavailable(label);
  for (auto& [other_label, other] : windows_) other.focused = false;
  it->second.focused = true;
  it->second.visible = true;
  it->second.minimized = false;
  return Ok{};
}

Status FakePlatform::set_window_title(const std::string& label, const std::string& title) {
  return window_op(label, [&](FakeWindow& w) { w.title = title; });
}

Status FakePlatform::minimize_window(const std::string& label) {
  return window_op(label, [](FakeWindow& w) {
    w.minimized = true;
    w.focused = false;
  });
}

Status FakePlatform::toggle_maximize_window(const std::string& label) {
  return window_op(label, [](FakeWindow& w) { w.maximized = !w.maximized; });
}

Status FakePlatform::start_dragging_window(const std::string& label) {
  return window_op(label, [](FakeWindow& w) { ++w.drag_starts; });
}

// Existence ignores the failure switch; only operations fail.
bool FakePlatform::window_exists(const std::string& label) const {
  std::lock_guard lock(mutex_);
  return windows_.count(label) != 0;
}

bool FakePlatform::is_window_visible(const std::string& label) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  return it != windows_.end() && it->second.visible;
}

bool FakePlatform::is_window_maximized(const std::string& label) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  return it != windows_.end() && it->second.maximized;
}

std::vector<std::string> FakePlatform::window_labels() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> labels;
  for (const auto& [label, window] : windows_) labels.push_back(label);
  return labels;
}

void FakePlatform::add_window_listener(const std::string& label,
                                       std::function<void(const WindowEvent&)> listener) {
  std::lock_guard lock(mutex_);
  listeners_[label].push_back(std::move(listener));
}

// Recording is deferred to the main queue, so the event appears only after a pump. It is dropped
// if the window is gone by then, and the failure switch is not consulted.
void FakePlatform::emit_to_label(const std::string& label, const std::string& event,
                                 std::string payload_json) {
  post([this, label, event, payload = std::move(payload_json)]() mutable {
    std::lock_guard lock(mutex_);
    if (windows_.count(label) != 0) events_[label].push_back({event, std::move(payload)});
  });
}

// Unlike emit_to_label, this records at once and answers false for a missing or failing window.
bool FakePlatform::deliver_to_label(const std::string& label, const std::string& event,
                                    const std::string& payload_json) {
  std::lock_guard lock(mutex_);
  if (windows_.count(label) == 0 || failing_[label]) return false;
  events_[label].push_back({event, payload_json});
  return true;
}

// Reaches the windows that exist when the posted work runs, failing ones included.
void FakePlatform::emit_to_all(const std::string& event, std::string payload_json) {
  post([this, event, payload = std::move(payload_json)] {
    std::lock_guard lock(mutex_);
    for (const auto& [label, window] : windows_) events_[label].push_back({event, payload});
  });
}

std::optional<std::function<void()>> FakePlatform::take_work() {
  std::lock_guard lock(mutex_);
  if (queue_.empty()) return std::nullopt;
  auto work = std::move(queue_.front());
  queue_.pop_front();
  return work;
}

// Keeps taking work until the queue is empty, so work posted by running work also runs. Example:
// one queued item that posts another returns 2.
std::size_t FakePlatform::pump() {
  MainScope scope(*this);
  std::size_t ran = 0;
  while (auto work = take_work()) {
    (*work)();
    ++ran;
  }
  return ran;
}

// done() is checked after every pump, so a condition already true returns at once. The answer is
// false only when the deadline passes with done() still false.
bool FakePlatform::pump_until(const std::function<bool()>& done,
                              std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    pump();
    if (done()) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    // Short waits: done() may turn true without anything being posted (a worker answering).
    const auto slice =
        std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(2));
    // The wait ends early when something is posted, or after the slice so done() is checked again.
    std::unique_lock lock(mutex_);
    work_arrived_.wait_for(lock, slice, [&] { return !queue_.empty(); });
  }
}

std::size_t FakePlatform::queued() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

// on_main is read before the probe's lock is taken, and all four fields are set together under
// that lock so readers never see a partial answer.
Reply FakePlatform::probe_reply(const std::shared_ptr<ReplyProbe>& probe) const {
  return Reply([probe, this](bool ok, Json value) {
    const bool on_main = on_main_thread();
    std::lock_guard lock(probe->mutex_);
    probe->answered_ = true;
    probe->ok_ = ok;
    probe->on_main_ = on_main;
    probe->value_ = std::move(value);
  });
}

// The webview label defaults to the window label. The sink is copied under the lock and called
// inside a main scope, so the handler sees itself on the main thread. Without a sink the request
// is not delivered.
std::shared_ptr<ReplyProbe> FakePlatform::send_command(const std::string& window_label,
                                                       std::string command, CommandPayload payload,
                                                       std::string origin,
                                                       std::optional<std::string> webview_label) {
  auto probe = std::make_shared<ReplyProbe>();
  CommandRequest request{
      std::move(command), window_label,       webview_label.value_or(window_label),
      std::move(origin),  std::move(payload), probe_reply(probe)};
  CommandSink sink;
  {
    std::lock_guard lock(mutex_);
    sink = command_sink_;
  }
  MainScope scope(*this);
  if (sink) sink(std::move(request));
  return probe;
}

// Both the window and webview of the sender are window_label. The wire text is handed to
// dispatch_page_message together with the sink copy.
std::shared_ptr<ReplyProbe> FakePlatform::send_page_message(const std::string& window_label,
                                                            std::string_view wire_text,
                                                            std::string origin) {
  auto probe = std::make_shared<ReplyProbe>();
  CommandSink sink;
  {
    std::lock_guard lock(mutex_);
    sink = command_sink_;
  }
  MainScope scope(*this);
  dispatch_page_message(wire_text, PageSender{window_label, window_label, std::move(origin)},
                        probe_reply(probe), sink);
  return probe;
}

// The global handler runs before the label's listeners. Both are copies, so the callbacks may add
// listeners or fire further events without deadlocking on mutex_.
void FakePlatform::fire_window_event(const std::string& label, const WindowEvent& event) {
  WindowEventHandler handler;
  std::vector<std::function<void(const WindowEvent&)>> listeners;
  {
    std::lock_guard lock(mutex_);
    handler = window_event_handler_;
    if (auto it = listeners_.find(label); it != listeners_.end()) listeners = it->second;
  }
  MainScope scope(*this);
  if (handler) handler(label, event);
  for (const auto& listener : listeners) listener(event);
}

// With no server set this answers nothing; the server itself is called outside the lock.
std::optional<Asset> FakePlatform::fetch(std::string_view path) const {
  AssetServer server;
  {
    std::lock_guard lock(mutex_);
    server = asset_server_;
  }
  if (!server) return std::nullopt;
  return server(path);
}

// The switch affects create_window, window_op users, focus_window and deliver_to_label, but not
// the queries.
void FakePlatform::fail_window_operations(const std::string& label, bool fail) {
  std::lock_guard lock(mutex_);
  failing_[label] = fail;
}

std::optional<FakeWindow> FakePlatform::window(const std::string& label) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return it->second;
}

// Returns a copy, which is empty for a label that never received an event.
std::vector<EmittedEvent> FakePlatform::events(const std::string& label) const {
  std::lock_guard lock(mutex_);
  auto it = events_.find(label);
  return it == events_.end() ? std::vector<EmittedEvent>{} : it->second;
}

void FakePlatform::clear_events() {
  std::lock_guard lock(mutex_);
  events_.clear();
}

std::optional<int> FakePlatform::exit_status() const {
  std::lock_guard lock(mutex_);
  return exit_status_;
}

}  // namespace tavro::platform
