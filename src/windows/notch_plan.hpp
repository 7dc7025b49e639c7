// Where the bar goes: the pure planning of its size and position, in the screen's physical
// pixels, from the monitor, the notch probe and the settings. No window is touched here.
//
// With a notch (on Linux only a simulated one, TAVRO_SIMULATE_NOTCH=<width>x<height>) and
// "always on top" on, the bar covers the notch: its top edge on the screen's top edge, centred
// on the notch, 320 points wide and 220 points taller than the notch. Otherwise it is
// 320 x 220 points at the top of the work area.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "platform/screens.hpp"

namespace tavro::windows {

inline constexpr double kBarWidth = 320;
inline constexpr double kBarHeight = 220;

// The accepted notch, in points (width rounded, height rounded up).
struct NotchInfo {
  bool has_notch = false;
  double width = 0;
  double height = 0;
  bool operator==(const NotchInfo&) const = default;
};

struct SimulatedNotch {
  double width = 0;
  double height = 0;
};

// "<width>x<height>", split at the first lower-case "x", blanks around each number allowed;
// nothing unless both parse completely as decimal numbers.
std::optional<SimulatedNotch> parse_simulated_notch(std::optional<std::string_view> text);

enum class ProbeKind { kNone = 0, kNotch = 1, kUnavailable = 2 };

struct NotchProbe {
  ProbeKind kind = ProbeKind::kUnavailable;
  double x = 0;  // points from the screen's left edge to the notch's
  double width = 0;
  double height = 0;
  double top_inset = 0;  // the screen's safe-area top inset, points
};

// Linux screens have no notch and no safe-area inset; a simulated notch is centred on the
// screen. No screen (or an unusable scale): unavailable.
NotchProbe probe_notch(std::optional<SimulatedNotch> simulated,
                       const std::optional<platform::Monitor>& screen);

// A scale factor that turns points into pixels: a normal positive number not above 16.
bool usable_scale(double scale);

// Nearest integer, halves away from zero; nothing for NaN, infinities and values past 64 bits.
std::optional<std::int64_t> round_half_away(double value);

struct NotchPlacement {
  platform::PixelSize frame;
  platform::PixelPoint position;
  NotchInfo notch;
};

// Normal mode before the x position is chosen.
struct NormalPlacement {
  platform::PixelSize size;
  std::int32_t top = 0;
  std::int32_t work_x = 0;
  std::uint32_t work_width = 0;
};

// Nothing can be placed: no room, or an unusable scale.
struct NoPlacement {};

using PlacementPlan = std::variant<NoPlacement, NotchPlacement, NormalPlacement>;

PlacementPlan plan_bar_placement(const platform::Monitor& monitor, const NotchProbe& probe,
                                 bool always_on_top);

// x of a normal placement: centred in the work area, or the present x; then kept inside it.
std::int32_t normal_bar_x(const NormalPlacement& plan, bool center, std::int32_t present_x);

// Whether storing `next` over `previous` (nothing: never stored) is a change the page hears.
bool notch_changed(const std::optional<NotchInfo>& previous, const NotchInfo& next);

}  // namespace tavro::windows
