// Which of the system's windows count as application windows a student may drag onto the
// bar: the pure part of the window list, apart from the X11 queries that fill it in.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/window_list.hpp"

namespace tavro::platform {

inline constexpr std::size_t kMaxExaminedWindows = 512;

enum class WindowKind { kNormal, kDialog, kOther };

// One window as the system describes it, in root pixels.
struct RawWindow {
  std::uint32_t id = 0;
  bool viewable = false;
  bool hidden = false;                   // minimised
  std::optional<std::uint32_t> desktop;  // 0xFFFFFFFF: on every desktop
  WindowKind kind = WindowKind::kNormal;
  std::optional<std::int32_t> pid;
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// Keeps, in the given front-to-back order and among the first 512, the viewable, not hidden,
// normal or dialog windows of the current desktop owned by another process, with their
// bounds divided by the integer scale and rounded (halves away from zero).
std::vector<SystemWindow> select_system_windows(const std::vector<RawWindow>& raw,
                                                std::int32_t own_pid,
                                                std::optional<std::uint32_t> current_desktop,
                                                int scale);

}  // namespace tavro::platform
