#include "platform/gtk/main_queue.hpp"

#include <utility>

namespace tavro::platform::gtk {

MainQueue::~MainQueue() { close(); }

void MainQueue::post(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  queue_.push_back(std::move(work));
  // One wake-up per batch; the batch runs in order, so order across batches holds too.
  if (source_ == 0) source_ = g_idle_add_full(G_PRIORITY_DEFAULT, &MainQueue::drain, this, nullptr);
}

void MainQueue::close() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(queue_);
    if (source_ != 0) {
      g_source_remove(source_);
      source_ = 0;
    }
  }
  // Destroyed outside the lock: a dropped Reply answers, which may post again (and is ignored).
}

gboolean MainQueue::drain(gpointer self) {
  auto* queue = static_cast<MainQueue*>(self);
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(queue->mutex_);
    batch.swap(queue->queue_);
    queue->source_ = 0;
  }
  for (auto& work : batch) work();
  return G_SOURCE_REMOVE;
}

}  // namespace tavro::platform::gtk
