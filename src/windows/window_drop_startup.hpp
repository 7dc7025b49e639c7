// Starting and ending the window-drop thread with the bar window.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "lib/app.hpp"
#include "windows/window_drop_tracker.hpp"

namespace tavro::windows {

// Managed state: the bar's outer frame in points, as the windowing layer reports it; set
// before the thread starts.
struct BarFrameSource {
  std::function<std::optional<BarFrame>()> read;
};

// The frame in points: outer position and size divided by the scale; nothing when the bar is
// hidden or the scale is not in (0, 16].
std::optional<BarFrame> bar_frame_points(bool visible, double x, double y, double width,
                                         double height, double scale);

// Managed state: the running thread, stopped and joined when the application goes away.
class WindowDropThread {
 public:
  WindowDropThread(std::thread thread, std::shared_ptr<std::atomic<bool>> stop)
      : thread_(std::move(thread)), stop_(std::move(stop)) {}
  WindowDropThread(const WindowDropThread&) = delete;
  WindowDropThread& operator=(const WindowDropThread&) = delete;
  ~WindowDropThread() {
    stop_->store(true);
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
  std::shared_ptr<std::atomic<bool>> stop_;
};

// Starts "tavro-window-drop" over the registered DesktopWatch (nothing to watch without one)
// and ends it when the bar window is destroyed. False when the system refused the thread.
bool start_window_drop(app::App& app);

}  // namespace tavro::windows
