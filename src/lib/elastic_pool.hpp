// A thread pool that grows while every thread is busy (up to a cap) and lets threads retire
// after they sat idle, so a long-running job never starves the short ones behind it.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tavro::app {

class ElasticPool {
 public:
  struct Options {
    std::string thread_name;  // at most 15 bytes are shown by the system
    std::size_t max_threads = 64;
    std::chrono::milliseconds idle_timeout{10'000};
  };

  explicit ElasticPool(Options options);
  // Queued work that has not started is dropped (destroyed without running); running work is
  // waited for. Must not be called from one of the pool's own threads.
  ~ElasticPool();
  // Stops as the destructor does, but waits for running work only until deadline. False when
  // some still runs then: that work goes on using what it captured, so the caller must not
  // take that down (the process ends instead), and must not destroy the pool either.
  bool stop(std::chrono::steady_clock::time_point deadline);
  ElasticPool(const ElasticPool&) = delete;
  ElasticPool& operator=(const ElasticPool&) = delete;

  // Queues work; never blocks on other work. Failures escaping the work are reported and
  // contained.
  void submit(std::function<void()> work);

  std::size_t thread_count() const;

 private:
  struct Shared;
  // Each thread holds the shared part, so it never outlives what it uses.
  static void worker(std::shared_ptr<Shared> shared);
  // Drops the queue and waits for the threads, until deadline when one is given.
  bool stop_until(std::optional<std::chrono::steady_clock::time_point> deadline);
  std::shared_ptr<Shared> shared_;
};

}  // namespace tavro::app
