#include "lib/runtime.hpp"

#include "lib/elastic_pool.hpp"

namespace tavro::app {

namespace {

// Task commands mostly wait on the network; blocking work waits on disks, dialogs and other
// processes. Both caps are far above what the pages can keep busy at once, and only bound a
// runaway.
constexpr std::size_t kMaxTaskThreads = 64;
constexpr std::size_t kMaxBlockingThreads = 128;
constexpr std::chrono::seconds kIdleTimeout{10};

class ThreadRuntime final : public Runtime {
 public:
  ThreadRuntime()
      : keychain_({"tavro-keychain", 1, kIdleTimeout}),
        blocking_({"tavro-blocking", kMaxBlockingThreads, kIdleTimeout}),
        tasks_({"tavro-task", kMaxTaskThreads, kIdleTimeout}) {}

  void spawn_task(std::function<void()> work) override { tasks_.submit(std::move(work)); }
  void spawn_blocking(std::function<void()> work) override { blocking_.submit(std::move(work)); }
  // One thread at most, so keychain work runs in the order it was given.
  void spawn_keychain(std::function<void()> work) override { keychain_.submit(std::move(work)); }
  // Tasks first: they may wait on blocking work, which still runs meanwhile.
  bool stop(std::chrono::milliseconds bound) override {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    return tasks_.stop(deadline) && blocking_.stop(deadline) && keychain_.stop(deadline);
  }

 private:
  // Declared in this order so tasks, which may wait on blocking work, stop first.
  ElasticPool keychain_;
  ElasticPool blocking_;
  ElasticPool tasks_;
};

}  // namespace

std::unique_ptr<Runtime> make_thread_runtime() { return std::make_unique<ThreadRuntime>(); }

}  // namespace tavro::app
