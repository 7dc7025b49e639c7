// Work handed to the GTK main thread from any thread, run in the order it was posted.
#pragma once

#include <glib.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace tavro::platform::gtk {

class MainQueue {
 public:
  MainQueue() = default;
  ~MainQueue();
  MainQueue(const MainQueue&) = delete;
  MainQueue& operator=(const MainQueue&) = delete;

  // Never blocks on the main thread. After close() the work is dropped.
  void post(std::function<void()> work);
  // Stops accepting work and discards what is queued (on the main thread, at shutdown).
  void close();

 private:
  static gboolean drain(gpointer self);

  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  guint source_ = 0;  // the pending idle source, 0 when none
  bool closed_ = false;
};

}  // namespace tavro::platform::gtk
