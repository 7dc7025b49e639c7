// The asynchronous runtime for "task" commands, the separate blocking pool for files,
// dialogs and processes, and one ordered keychain lane. Both pools grow when every thread is busy,
// so a long task (an AI stream, a dialog waiting on the main thread) never starves the others.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>

namespace tavro::app {

class Runtime {
 public:
  virtual ~Runtime() = default;
  // Starts a task command body; never blocks the caller.
  virtual void spawn_task(std::function<void()> work) = 0;
  // Runs blocking work on the blocking pool.
  virtual void spawn_blocking(std::function<void()> work) = 0;
  // Runs keychain work off the main thread, one piece at a time in the order given. The
  // keychain may wait for the student to unlock it; the windows must not wait with it, and
  // what the pages asked of it must still happen in the order they asked.
  virtual void spawn_keychain(std::function<void()> work) = 0;
  // Takes no more work, drops what has not started and waits at most bound for what runs.
  // False when something still runs then: it goes on using the application, which must then
  // not be taken down (the process ends instead), nor the runtime destroyed.
  virtual bool stop(std::chrono::milliseconds bound) = 0;

  // Runs work on the blocking pool and gives its future; a task awaits it with get().
  template <class Fn>
  auto run_blocking(Fn work) -> std::future<std::invoke_result_t<Fn>> {
    using Value = std::invoke_result_t<Fn>;
    auto task = std::make_shared<std::packaged_task<Value()>>(std::move(work));
    auto future = task->get_future();
    spawn_blocking([task] { (*task)(); });
    return future;
  }
};

// Threads are created lazily; idle threads end after a while.
std::unique_ptr<Runtime> make_thread_runtime();

}  // namespace tavro::app
