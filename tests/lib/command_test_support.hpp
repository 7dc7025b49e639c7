// Shared pieces of the command-channel tests: a runtime whose tasks run only when the test
// says so, the application context, and a wired-up application over the fake platform.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <span>

#include "context/context.hpp"
#include "lib/app.hpp"
#include "lib/command_sink.hpp"
#include "lib/runtime.hpp"
#include "platform/fake/fake_platform.hpp"

namespace tavro::app::testing {

// Keeps spawned work until run_all(), so a test sees exactly what happens before and after
// the pool picks a task up.
class ManualRuntime final : public Runtime {
 public:
  void spawn_task(std::function<void()> work) override { push(std::move(work)); }
  void spawn_blocking(std::function<void()> work) override { push(std::move(work)); }
  void spawn_keychain(std::function<void()> work) override { push(std::move(work)); }
  bool stop(std::chrono::milliseconds) override {
    std::deque<std::function<void()>> dropped;
    {
      std::lock_guard lock(mutex_);
      dropped.swap(queue_);
    }
    return true;
  }

  std::size_t pending() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
  }

  void run_all() {
    for (;;) {
      std::function<void()> work;
      {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return;
        work = std::move(queue_.front());
        queue_.pop_front();
      }
      work();
    }
  }

 private:
  void push(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }

  mutable std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
};

inline const context::Context& test_context() {
  static const context::Context context = context::make_context();
  return context;
}

// The fake platform with both windows and the command sink installed.
struct Channel {
  explicit Channel(Runtime& runtime) : app(platform, runtime) {
    for (const char* label : {"bar", "workspace"}) {
      (void)platform.create_window({.label = label, .url = "index.html"});
    }
  }
  void install(std::span<const CommandSpec> table) {
    platform.set_command_sink(make_command_sink(app, test_context(), table));
  }
  void install() { platform.set_command_sink(make_command_sink(app, test_context())); }

  platform::FakePlatform platform;
  App app;
};

}  // namespace tavro::app::testing
