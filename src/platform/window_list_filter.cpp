/*
 * Turns raw window descriptions into the application windows a user may act on. It looks at no
 * more than kMaxExaminedWindows entries, keeps their given order, drops every window that fails
 * the state, kind, owner, desktop or size checks, and converts bounds from root pixels to points.
 */
#include "platform/window_list_filter.hpp"

#include <cmath>
#include <limits>

namespace tavro::platform {
namespace {

constexpr std::uint32_t kAllDesktops = 0xFFFFFFFF;

std::optional<std::int32_t> to_points(std::int64_t pixels, int scale) {
  // Halves round away from zero: at scale 2, -3 pixels gives -1.5 and becomes -2. A result outside
  // the int32 range gives nullopt, so the window is skipped rather than wrapped.
  const double points = std::round(static_cast<double>(pixels) / scale);
  if (points < std::numeric_limits<std::int32_t>::min() ||
      points > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(points);
}

}  // namespace

std::vector<SystemWindow> select_system_windows(const std::vector<RawWindow>& raw,
                                                std::int32_t own_pid,
                                                std::optional<std::uint32_t> current_desktop,
                                                int scale) {
  // A scale of zero or less would divide by zero or flip signs, so it counts as 1.
  if (scale < 1) scale = 1;
  std::vector<SystemWindow> windows;
  const std::size_t examined = std::min(raw.size(), kMaxExaminedWindows);
  for (std::size_t i = 0; i < examined; ++i) {
    const RawWindow& w = raw[i];
    if (!w.viewable || w.hidden || w.kind == WindowKind::kOther) continue;
    if (w.id == 0 || !w.pid || *w.pid < 1 || *w.pid == own_pid) continue;
    // The window stays in when the current desktop is unknown, when its own desktop is unknown, or
    // when it is on every desktop.
    if (current_desktop && w.desktop && *w.desktop != kAllDesktops &&
        *w.desktop != *current_desktop) {
      continue;
    }
    const auto x = to_points(w.x, scale);
    const auto y = to_points(w.y, scale);
    const auto width = to_points(w.width, scale);
    const auto height = to_points(w.height, scale);
    // A size that rounds to zero drops the window: at scale 3, a window 1 pixel wide gives 0.33,
    // which rounds to 0.
    if (!x || !y || !width || !height || *width < 1 || *height < 1) continue;
    windows.push_back({w.id, *w.pid, *x, *y, *width, *height});
  }
  return windows;
}

}  // namespace tavro::platform
