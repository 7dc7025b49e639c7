// Monitors and the geometry of our windows, in physical pixels. Positions are in the
// coordinates of the whole screen; sizes never negative. Every call may be made from any
// thread: the real implementation runs it on the main thread and waits. The application
// reaches it as managed state: app.state<platform::Screens>().
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tavro/common/result.hpp"

namespace tavro::platform {

struct PixelPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const PixelPoint&) const = default;
};

struct PixelSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PixelSize&) const = default;
};

struct Monitor {
  PixelPoint position;
  PixelSize size;
  PixelPoint work_position;  // the monitor less panels and docks
  PixelSize work_size;
  double scale = 1.0;  // physical pixels per logical point
  bool operator==(const Monitor&) const = default;
};

// A window that is shown, as someone following the pointer over it needs it on every pass.
struct ShownWindow {
  double scale = 1.0;  // physical pixels per logical point
  PixelPoint outer_position;
  bool operator==(const ShownWindow&) const = default;
};

class Screens {
 public:
  virtual ~Screens() = default;

  // --- monitors ---
  // The monitor the window is on (nothing when it has none yet), the primary one, all.
  virtual std::optional<Monitor> window_monitor(const std::string& label) = 0;
  virtual std::optional<Monitor> primary_monitor() = 0;
  virtual std::vector<Monitor> monitors() = 0;

  // --- one window's geometry (WINDOW_ACTION-style failures for a missing window) ---
  virtual Result<PixelPoint> outer_position(const std::string& label) = 0;
  virtual Result<PixelSize> outer_size(const std::string& label) = 0;  // with decorations
  virtual Result<PixelSize> inner_size(const std::string& label) = 0;
  virtual Result<double> scale_factor(const std::string& label) = 0;
  // Nothing while the window is hidden, else its scale and outer position: the three questions
  // of a pointer watcher answered in one trip (it asks some thirty times a second).
  virtual Result<std::optional<ShownWindow>> shown_window(const std::string& label) = 0;
  // A count that moves on whenever what shown_window() answers may have changed (shown,
  // hidden, moved, rescaled, destroyed), readable on any thread without waiting for the main
  // thread: a watcher asks shown_window() again only when it moved. Nothing when the
  // implementation cannot tell; the watcher then asks every time.
  virtual std::shared_ptr<const std::atomic<std::uint64_t>> shown_window_changes(
      const std::string& label) {
    (void)label;
    return nullptr;
  }
  virtual Status set_position(const std::string& label, PixelPoint position) = 0;
  virtual Status set_outer_size(const std::string& label, PixelSize size) = 0;
  virtual Status set_inner_size(const std::string& label, PixelSize size) = 0;
  virtual Status set_min_inner_size(const std::string& label, PixelSize size) = 0;

  // --- window state ---
  virtual Result<bool> is_minimized(const std::string& label) = 0;
  virtual Result<bool> is_fullscreen(const std::string& label) = 0;
  virtual Status unminimize(const std::string& label) = 0;
  virtual Status set_always_on_top(const std::string& label, bool on_top) = 0;
  // The raised level of a bar covering the top edge of the screen (above panels where the
  // window manager allows it), and whether the window has it now.
  virtual Result<bool> has_top_edge_level(const std::string& label) = 0;
  virtual Status set_top_edge_level(const std::string& label) = 0;
  // Clicks and the pointer pass through the whole window to what lies below, or reach it again.
  virtual Status set_ignore_pointer(const std::string& label, bool ignore) = 0;
};

}  // namespace tavro::platform
