// The pointer and the two keys the window-drop thread watches, read from the whole desktop
// (not only our windows). The X11 implementation keeps a connection of its own.
#pragma once

#include <optional>

namespace tavro::platform {

struct PointerSample {
  bool left_button = false;
  bool escape = false;
  double x = 0;  // points of the desktop, origin at the top left
  double y = 0;
};

class GlobalPointer {
 public:
  virtual ~GlobalPointer() = default;
  // Nothing when the system cannot be asked.
  virtual std::optional<PointerSample> sample() = 0;
  // The same without reading the keys (`escape` stays false), for a caller that only needs the
  // button or the position: on X11 the keys cost a round trip of their own.
  virtual std::optional<PointerSample> sample_without_keys() { return sample(); }
};

}  // namespace tavro::platform
