// The X11 side of the window list and the global pointer: one connection of its own per
// object, so the window-drop thread never shares one with GTK or with a capture command.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/desktop_watch.hpp"

namespace tavro::platform {

class WindowListCache;

class X11Desktop final : public DesktopWatch {
 public:
  // Nothing without an X server. `scale` is the integer scale of the desktop: root pixels
  // are divided by it to give points.
  static std::unique_ptr<X11Desktop> open(int scale);
  ~X11Desktop() override;
  X11Desktop(const X11Desktop&) = delete;
  X11Desktop& operator=(const X11Desktop&) = delete;

  std::optional<std::vector<SystemWindow>> list_system_windows() override;
  std::optional<std::vector<SystemWindow>> resting_system_windows() override;
  std::optional<PointerSample> sample() override;
  std::optional<PointerSample> sample_without_keys() override;

  struct Connection;

 private:
  X11Desktop(std::unique_ptr<Connection> connection, int scale);
  std::optional<PointerSample> read_pointer(bool with_keys);

  std::mutex mutex_;
  std::unique_ptr<Connection> connection_;
  std::unique_ptr<WindowListCache> resting_;  // from the first resting_system_windows() on
  int scale_;
};

// The integer scale GDK draws with: GDK_SCALE when it is a whole number from 1 to 16, else 1.
int desktop_scale_from_environment();

}  // namespace tavro::platform
