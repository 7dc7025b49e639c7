#include "platform/view_repaint.hpp"

namespace tavro::platform {

bool covers_whole_view(const ViewRect& asked, int width, int height) {
  if (width <= 0 || height <= 0) return true;
  // Summed in 64 bits: a clip GTK reports as "everything" may reach the limits of int.
  const long long right = static_cast<long long>(asked.x) + asked.width;
  const long long bottom = static_cast<long long>(asked.y) + asked.height;
  return asked.x <= 0 && asked.y <= 0 && right >= width && bottom >= height;
}

}  // namespace tavro::platform
