#include "lib/elastic_pool.hpp"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "lib/crash/thread_names.hpp"
#include "lib/task_guard.hpp"

namespace tavro::app {

struct ElasticPool::Shared {
  Options options;
  std::mutex mutex;
  std::condition_variable work_ready;
  std::condition_variable all_gone;
  std::deque<std::function<void()>> queue;
  std::size_t threads = 0;
  std::size_t idle = 0;
  bool stopping = false;
  // Every thread is joined, never detached: a thread's own clean-up (thread-local state of the
  // libraries it used) has finished once the pool is gone.
  std::map<std::thread::id, std::thread> running;
  std::vector<std::thread> retired;
};

namespace {

void join_all(std::vector<std::thread>& threads) {
  for (auto& thread : threads) {
    if (thread.get_id() == std::this_thread::get_id()) {
      thread.detach();  // a pool torn down from its own thread cannot wait for itself
    } else if (thread.joinable()) {
      thread.join();
    }
  }
  threads.clear();
}

}  // namespace

void ElasticPool::worker(std::shared_ptr<Shared> shared) {
  crash::name_current_thread(shared->options.thread_name);
  std::unique_lock lock(shared->mutex);
  for (;;) {
    if (shared->queue.empty() && !shared->stopping) {
      ++shared->idle;
      const bool woke = shared->work_ready.wait_for(lock, shared->options.idle_timeout, [&] {
        return !shared->queue.empty() || shared->stopping;
      });
      --shared->idle;
      if (!woke) break;  // idle for too long: retire
    }
    if (shared->stopping) break;
    std::function<void()> work = std::move(shared->queue.front());
    shared->queue.pop_front();
    lock.unlock();
    run_guarded(shared->options.thread_name, work);
    work = nullptr;  // release what the work captured before taking the lock again
    lock.lock();
  }
  if (auto self = shared->running.find(std::this_thread::get_id()); self != shared->running.end()) {
    shared->retired.push_back(std::move(self->second));
    shared->running.erase(self);
  }
  --shared->threads;
  if (shared->threads == 0) shared->all_gone.notify_all();
}

ElasticPool::ElasticPool(Options options) : shared_(std::make_shared<Shared>()) {
  shared_->options = std::move(options);
  if (shared_->options.max_threads == 0) shared_->options.max_threads = 1;
}

ElasticPool::~ElasticPool() { (void)stop_until(std::nullopt); }

bool ElasticPool::stop(std::chrono::steady_clock::time_point deadline) {
  return stop_until(deadline);
}

bool ElasticPool::stop_until(std::optional<std::chrono::steady_clock::time_point> deadline) {
  std::deque<std::function<void()>> dropped;
  std::unique_lock lock(shared_->mutex);
  shared_->stopping = true;
  dropped.swap(shared_->queue);
  shared_->work_ready.notify_all();
  lock.unlock();
  dropped.clear();  // outside the lock: destroying work may answer requests
  lock.lock();
  const auto all_gone = [&] { return shared_->threads == 0; };
  if (!deadline) {
    shared_->all_gone.wait(lock, all_gone);
  } else if (!shared_->all_gone.wait_until(lock, *deadline, all_gone)) {
    return false;
  }
  std::vector<std::thread> finished = std::move(shared_->retired);
  lock.unlock();
  join_all(finished);
  return true;
}

void ElasticPool::submit(std::function<void()> work) {
  std::unique_lock lock(shared_->mutex);
  std::vector<std::thread> finished = std::move(shared_->retired);
  shared_->retired.clear();
  if (shared_->stopping) {
    lock.unlock();
    join_all(finished);
    return;  // the work is destroyed unrun as the argument goes out of scope
  }
  shared_->queue.push_back(std::move(work));
  // Each idle thread takes one job; more jobs than idle threads means a new thread is due.
  if (shared_->queue.size() > shared_->idle && shared_->threads < shared_->options.max_threads) {
    try {
      std::thread thread(worker, shared_);  // it waits for the lock before it looks at anything
      const auto id = thread.get_id();
      shared_->running.emplace(id, std::move(thread));
      ++shared_->threads;
    } catch (const std::system_error&) {
      if (shared_->threads == 0) {
        // Nobody could ever run it: drop it so whatever waits on it learns at once.
        std::function<void()> lost = std::move(shared_->queue.back());
        shared_->queue.pop_back();
        lock.unlock();
        join_all(finished);
        report_escaped_failure(shared_->options.thread_name, std::current_exception());
        return;
      }
    }
  }
  shared_->work_ready.notify_one();
  lock.unlock();
  join_all(finished);  // retired threads have left their loop; joining them is immediate
}

std::size_t ElasticPool::thread_count() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->threads;
}

}  // namespace tavro::app
