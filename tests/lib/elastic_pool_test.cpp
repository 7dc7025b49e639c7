// The pools behind task commands and blocking work: they grow while busy, respect their cap,
// shrink when idle and contain failures.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "lib/elastic_pool.hpp"
#include "lib/runtime.hpp"

namespace tavro::app {
namespace {

using namespace std::chrono_literals;

// Waits for a condition that other threads bring about; generous, since only correctness is
// checked here.
template <class Fn>
bool eventually(Fn done) {
  // Gives up after 10 s and returns false, so an ASSERT fails instead of the test hanging.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(ElasticPool, ALongJobDoesNotStarveTheOthers) {
  // Going by these tests, the options are a thread name, a cap on threads and the idle time after
  // which a thread retires.
  ElasticPool pool({"tavro-test", 8, 10s});
  std::promise<void> release;
  auto released = release.get_future().share();
  std::atomic<bool> long_started{false};
  // Holds one thread until release; the five short jobs can finish only if the pool grows while
  // that thread is busy.
  pool.submit([&, released] {
    long_started = true;
    released.wait();
  });
  ASSERT_TRUE(eventually([&] { return long_started.load(); }));

  std::atomic<int> short_done{0};
  for (int i = 0; i < 5; ++i) pool.submit([&] { ++short_done; });
  EXPECT_TRUE(eventually([&] { return short_done == 5; }));
  // Released before the pool goes out of scope, because destruction waits for running work, as the
  // destruction test shows.
  release.set_value();
}

TEST(ElasticPool, NeverExceedsItsCapAndRunsQueuedWorkLater) {
  ElasticPool pool({"tavro-test", 2, 10s});
  std::promise<void> release;
  auto released = release.get_future().share();
  std::atomic<int> running{0};
  std::atomic<int> peak{0};
  std::atomic<int> done{0};
  for (int i = 0; i < 6; ++i) {
    pool.submit([&, released] {
      const int now = ++running;
      int seen = peak.load();
      // Raises peak to now only if now is larger, retrying while another thread changes peak in
      // between.
      while (now > seen && !peak.compare_exchange_weak(seen, now)) {
      }
      released.wait();
      --running;
      ++done;
    });
  }
  // With a cap of 2, exactly two jobs run while four stay queued.
  ASSERT_TRUE(eventually([&] { return running == 2; }));
  EXPECT_EQ(pool.thread_count(), 2u);
  release.set_value();
  EXPECT_TRUE(eventually([&] { return done == 6; }));
  // A peak of 2 shows no third job ever ran at the same time.
  EXPECT_EQ(peak, 2);
}

TEST(ElasticPool, IdleThreadsRetire) {
  // A 20 ms idle time lets all threads retire soon after the four jobs end; the next submit then
  // starts a thread again.
  ElasticPool pool({"tavro-test", 4, 20ms});
  std::atomic<int> done{0};
  for (int i = 0; i < 4; ++i) pool.submit([&] { ++done; });
  ASSERT_TRUE(eventually([&] { return done == 4; }));
  EXPECT_TRUE(eventually([&] { return pool.thread_count() == 0; }));
  pool.submit([&] { ++done; });  // and it grows again on demand
  EXPECT_TRUE(eventually([&] { return done == 5; }));
}

TEST(ElasticPool, AFailingJobIsContained) {
  // With a cap of 1, after runs only if a thread is still available after both a std::exception
  // and an int were thrown.
  ElasticPool pool({"tavro-test", 1, 10s});
  std::atomic<bool> after{false};
  pool.submit([] { throw std::runtime_error("job failed"); });
  pool.submit([] { throw 42; });
  pool.submit([&] { after = true; });
  EXPECT_TRUE(eventually([&] { return after.load(); }));
}

TEST(ElasticPool, DestructionDropsQueuedWorkAndWaitsForRunningWork) {
  // Counts destructions of the captured shared object, so the test can see when the queued job's
  // captures are freed.
  struct Witness {
    std::atomic<int>* destroyed;
    ~Witness() { ++*destroyed; }
  };
  std::atomic<int> destroyed{0};
  std::atomic<bool> queued_ran{false};
  std::atomic<bool> running_finished{false};
  std::atomic<bool> running_started{false};
  {
    ElasticPool pool({"tavro-test", 1, 10s});
    pool.submit([&] {
      running_started = true;
      std::this_thread::sleep_for(50ms);
      running_finished = true;
    });
    ASSERT_TRUE(eventually([&] { return running_started.load(); }));
    auto witness = std::make_shared<Witness>(&destroyed);
    pool.submit([&, witness] { queued_ran = true; });
    // Leaves the queued job as the only owner; destroyed == 1 then shows the pool freed the job
    // without running it.
    witness.reset();
  }
  // The destructor waited for the 50 ms job already running.
  EXPECT_TRUE(running_finished);
  EXPECT_FALSE(queued_ran);
  EXPECT_EQ(destroyed, 1);
}

TEST(ElasticPool, AStopWithADeadlineDoesNotWaitForWorkThatKeepsRunning) {
  ElasticPool pool({"tavro-test", 2, 10s});
  std::promise<void> release;
  auto released = release.get_future().share();
  std::atomic<bool> started{false};
  std::atomic<bool> queued_ran{false};
  pool.submit([&, released] {
    started = true;
    released.wait();
  });
  ASSERT_TRUE(eventually([&] { return started.load(); }));
  pool.submit([&, released] {
    released.wait();
    queued_ran = true;
  });
  // The second job may have started on a second thread; either way nothing ends by itself.
  EXPECT_FALSE(pool.stop(std::chrono::steady_clock::now() + 50ms));
  std::atomic<bool> late_ran{false};
  pool.submit([&] { late_ran = true; });  // refused once stopping
  release.set_value();
  // Once the held jobs finish, a second stop succeeds and no threads remain; the job submitted
  // after the first stop never ran.
  EXPECT_TRUE(pool.stop(std::chrono::steady_clock::now() + 10s));
  EXPECT_EQ(pool.thread_count(), 0u);
  EXPECT_FALSE(late_ran);
}

TEST(ThreadRuntime, AStopLetsGoOfWorkThatOutlastsItsBound) {
  auto runtime = make_thread_runtime();
  std::promise<void> release;
  auto released = release.get_future().share();
  std::atomic<bool> started{false};
  runtime->spawn_blocking([&, released] {
    started = true;
    released.wait();
  });
  ASSERT_TRUE(eventually([&] { return started.load(); }));
  const auto before = std::chrono::steady_clock::now();
  // stop returns false once its bound passes with work still running, and the check on the next
  // line shows it returns well before the job ends.
  EXPECT_FALSE(runtime->stop(100ms));
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
  release.set_value();
  EXPECT_TRUE(runtime->stop(10s));
}

// Each of the 16 tasks blocks on run_blocking. All results arrive only if blocking work runs on
// threads that do not wait for those tasks.
TEST(ThreadRuntime, BlockingWorkRunsWhileEveryTaskWaitsOnIt) {
  auto runtime = make_thread_runtime();
  constexpr int kTasks = 16;
  std::vector<std::future<int>> results;
  for (int i = 0; i < kTasks; ++i) {
    auto promise = std::make_shared<std::promise<int>>();
    results.push_back(promise->get_future());
    Runtime& rt = *runtime;
    runtime->spawn_task(
        [&rt, promise, i] { promise->set_value(rt.run_blocking([i] { return i * 2; }).get()); });
  }
  for (int i = 0; i < kTasks; ++i) {
    ASSERT_EQ(results[i].wait_for(10s), std::future_status::ready);
    EXPECT_EQ(results[i].get(), i * 2);
  }
}

}  // namespace
}  // namespace tavro::app
