/*
 * StopFlag pairs an atomic flag with a condition variable, so that setting it wakes any thread
 * sleeping on it. BackgroundThreads starts each body through the crash helpers and keeps the
 * thread together with its flag. stop_and_join sets every flag and then joins the threads.
 */
#include "windows/background_threads.hpp"

#include "lib/crash/thread_names.hpp"

namespace tavro::windows {

void StopFlag::set() {
  {
    std::lock_guard lock(mutex_);
    // The flag is stored under the mutex, so a sleeper that has just checked the predicate cannot
    // miss the notify that follows.
    set_.store(true);
  }
  changed_.notify_all();
}

bool StopFlag::sleep_for(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  // wait_for returns the predicate's final value, so the negation is false once the flag is set.
  return !changed_.wait_for(lock, duration, [this] { return set_.load(); });
}

bool BackgroundThreads::start(std::optional<std::string> name, std::function<void(StopFlag&)> body,
                              std::shared_ptr<StopFlag> stop) {
  auto run = [stop, body = std::move(body)] { body(*stop); };
  auto thread =
      name ? crash::start_named_thread(*name, std::move(run)) : crash::start_thread(std::move(run));
  if (!thread) return false;
  std::lock_guard lock(mutex_);
  flags_.push_back(std::move(stop));
  threads_.push_back(std::move(*thread));
  return true;
}

void BackgroundThreads::stop_and_join() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    for (auto& flag : flags_) flag->set();
    // The threads are swapped out under the lock but joined after it is released, so a joining
    // thread does not hold mutex_ while it waits.
    threads.swap(threads_);
  }
  for (auto& thread : threads) {
    if (thread.joinable()) thread.join();
  }
}

}  // namespace tavro::windows
