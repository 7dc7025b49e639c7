// The window threads (hover, watchdog): started by the setup hook, stopped and joined when the
// event loop has ended, so none of them still uses the application while it is taken down.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tavro::windows {

// A flag that only goes from false to true, and a sleep that it cuts short.
class StopFlag {
 public:
  void set();
  bool is_set() const { return set_.load(); }
  // False when the flag was set before the time ran out.
  bool sleep_for(std::chrono::milliseconds duration);

 private:
  std::atomic<bool> set_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
};

class BackgroundThreads {
 public:
  BackgroundThreads() = default;
  ~BackgroundThreads() { stop_and_join(); }
  BackgroundThreads(const BackgroundThreads&) = delete;
  BackgroundThreads& operator=(const BackgroundThreads&) = delete;

  // Starts body inside the crash guard (named when a name is given) with a flag that
  // stop_and_join sets; false when the system refused a thread.
  bool start(std::optional<std::string> name, std::function<void(StopFlag&)> body,
             std::shared_ptr<StopFlag> stop = std::make_shared<StopFlag>());
  void stop_and_join();

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<StopFlag>> flags_;
  std::vector<std::thread> threads_;
};

}  // namespace tavro::windows
