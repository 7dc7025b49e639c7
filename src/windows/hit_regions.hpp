// The bar's hit regions: the rectangles (logical points, relative to the bar's top-left
// corner) where it takes the pointer; everywhere else clicks pass through to what lies below.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "lib/app.hpp"
#include "lib/command.hpp"
#include "lib/command_args.hpp"
#include "platform/window_shape.hpp"
#include "tavro/common/result.hpp"
#include "tavro/common/state_lock.hpp"
#include "windows/notch_plan.hpp"

namespace tavro::windows {

struct HitRegion {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const HitRegion&) const = default;

  // Half-open: x <= px < x + width, y <= py < y + height.
  bool contains(double px, double py) const {
    return px >= x && px < x + width && py >= y && py < y + height;
  }
};

using HitRegions = std::vector<HitRegion>;

// The most regions a valid list holds.
inline constexpr std::size_t kMaxHitRegions = 4;

// A copy of a valid list that needs no allocation, for the pass that runs every 30 ms.
struct HitRegionCopy {
  std::array<HitRegion, kMaxHitRegions> regions{};
  std::size_t count = 0;
  // Keeps the first kMaxHitRegions (a stored list is never longer).
  void assign(const HitRegions& from);
  std::span<const HitRegion> view() const { return {regions.data(), count}; }
};

// Managed state: the bar's current regions.
struct WidgetState {
  StateLock<HitRegions> regions;
  explicit WidgetState(HitRegions initial) : regions(std::move(initial)) {}
};

// One region for the bar, expanded or collapsed, from the stored notch.
HitRegions default_hit_region(bool expanded, const NotchInfo& notch);
HitRegions default_hit_region(bool expanded);

// 1 to 4 regions, each finite, x, y >= 0, width, height > 0, inside 320 x 264.
Status validate_hit_regions(const HitRegions& regions);

// The whole points the regions cover, each rounded outwards: the bar's outline on a screen
// without a compositing manager, where nothing outside it may show.
std::vector<platform::ShapeRect> drawn_area(std::span<const HitRegion> regions);

// On the main thread: validates and stores the given list (none: re-validates the stored one)
// for the window `label`, which must be the bar, and cuts the bar to it where the screen
// cannot show its transparent parts.
Result<bool> update_widget_regions(app::App& app, const std::string& label,
                                   std::optional<HitRegions> regions);

// Any region contains the pointer, given in screen pixels, for a window at `window` with the
// scale factor `scale`.
bool pointer_over_regions(std::span<const HitRegion> regions, platform::PixelPoint pointer,
                          platform::PixelPoint window, double scale);

app::CommandOutcome set_widget_hit_regions(app::CommandCall& call);

}  // namespace tavro::windows

namespace tavro::app {

// Exactly the keys x, y, width, height, each a number.
template <>
struct ArgReader<windows::HitRegion> {
  static ReadResult<windows::HitRegion> read(const nlohmann::json& value);
};

}  // namespace tavro::app
