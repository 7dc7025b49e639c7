// The system's list of application windows, front to back, for noticing a window dragged
// onto the bar and for finding it again before it is captured. The X11 implementation keeps a
// connection of its own; calls may come from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace tavro::platform {

// Bounds in points of the desktop (root pixels divided by the integer scale of the screen),
// origin at the top left.
struct SystemWindow {
  std::uint32_t window_id = 0;
  std::int32_t owner_pid = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;

  bool operator==(const SystemWindow&) const = default;
};

class WindowList {
 public:
  virtual ~WindowList() = default;
  // Viewable application windows of other processes on the current desktop, at most 512
  // examined; nothing when the system list cannot be read.
  virtual std::optional<std::vector<SystemWindow>> list_system_windows() = 0;
  // The same list for a caller that asks often while nothing is being dragged: an
  // implementation may keep it from the system's change notices instead of asking afresh.
  virtual std::optional<std::vector<SystemWindow>> resting_system_windows() {
    return list_system_windows();
  }
};

}  // namespace tavro::platform
