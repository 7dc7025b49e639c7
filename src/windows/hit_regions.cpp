/*
 * Keeps and applies the bar's hit regions. set_widget_hit_regions is the command entry: it reads
 * the regions, checks the caller and the list, then runs update_widget_regions on the main thread,
 * which stores the list in WidgetState and hands the outline from drawn_area to WindowShapes.
 * default_hit_region supplies a starting list, pointer_over_regions tests the pointer against a
 * list, and the ArgReader specialisation reads each region strictly from JSON.
 */
#include "windows/hit_regions.hpp"

#include <chrono>
#include <cmath>
#include <future>

#include "windows/bar_placement.hpp"
#include "windows/emit.hpp"

namespace tavro::windows {
namespace {

// The limits equal kBarWidth and kBarHeight plus the largest accepted notch height (220 + 44 =
// 264).
constexpr double kMaxRegionWidth = 320;
constexpr double kMaxRegionHeight = 264;
// If run_on_main_and_wait gives no result, for instance within this wait, the command fails.
constexpr auto kMainThreadWait = std::chrono::seconds(2);

NativeError region_invalid() {
  return native_error("WIDGET_REGION_INVALID", "Der Interaktionsbereich des Widgets ist ungültig.");
}

NativeError region_failed() {
  return native_error("WIDGET_REGION_FAILED",
                      "Der native Interaktionsbereich konnte nicht aktualisiert werden.");
}

}  // namespace

HitRegions default_hit_region(bool expanded, const NotchInfo& notch) {
  if (expanded) {
    // Expanded: x 2 and width 316 stay inside 320 points, with 216 points below any notch; a
    // 32-point notch gives {2, 0, 316, 248}.
    return {{2, 0, 316, notch.has_notch ? notch.height + 216 : 216}};
  }
  if (notch.has_notch) {
    const double width = notch.width + 88;
    // Collapsed with a notch: 88 points wider than the notch and centred in the bar; a notch 200
    // wide gives width 288 at x (320 − 288) / 2 = 16.
    return {{(kBarWidth - width) / 2, 0, width, notch.height}};
  }
  // Collapsed without a notch: 216 by 28 points, centred because (320 − 216) / 2 = 52.
  return {{52, 0, 216, 28}};
}

HitRegions default_hit_region(bool expanded) { return default_hit_region(expanded, read_notch()); }

Status validate_hit_regions(const HitRegions& regions) {
  if (regions.empty() || regions.size() > kMaxHitRegions) return region_invalid();
  for (const auto& r : regions) {
    const bool finite = std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) &&
                        std::isfinite(r.height);
    // Right and bottom edges may reach the limits exactly: x 0 with width 320 passes, width 320.5
    // fails.
    if (!finite || r.x < 0 || r.y < 0 || !(r.width > 0) || !(r.height > 0) ||
        r.x + r.width > kMaxRegionWidth || r.y + r.height > kMaxRegionHeight) {
      return region_invalid();
    }
  }
  return Ok{};
}

Result<bool> update_widget_regions(app::App& app, const std::string& label,
                                   std::optional<HitRegions> regions) {
  // Only the bar has regions; any other label fails like a failed update.
  if (label != kBar) return region_failed();
  auto* state = app.state<WidgetState>();
  if (state == nullptr) return native_state_error_record();
  auto stored = native_state_error(state->regions);
  // If the stored list cannot be reached, that error is returned unchanged and nothing is stored.
  if (!stored.ok()) return std::move(stored).error();
  auto& current = *stored.value();
  // The list is validated before it replaces the stored one, so an invalid list leaves the stored
  // regions and the window shape as they were.
  auto checked = validate_hit_regions(regions ? *regions : current);
  if (!checked.ok()) return std::move(checked).error();
  if (regions) current = std::move(*regions);
  // Without WindowShapes state the regions are still stored and the call succeeds; only the
  // outline is not set.
  if (auto* shapes = app.state<platform::WindowShapes>()) {
    shapes->set_drawn_area(kBar, drawn_area(current));
  }
  return true;
}

std::vector<platform::ShapeRect> drawn_area(std::span<const HitRegion> regions) {
  std::vector<platform::ShapeRect> area;
  for (const auto& region : regions) {
    // Rounded outwards to whole points: x 10.4 with width 5.2 gives left 10, right ceil(15.6) =
    // 16, width 6.
    const double left = std::floor(region.x);
    const double top = std::floor(region.y);
    area.push_back({static_cast<int>(left), static_cast<int>(top),
                    static_cast<int>(std::ceil(region.x + region.width) - left),
                    static_cast<int>(std::ceil(region.y + region.height) - top)});
  }
  return area;
}

void HitRegionCopy::assign(const HitRegions& from) {
  // Clamped to the four array slots, so a longer vector is cut rather than overflowing the array.
  count = std::min(from.size(), regions.size());
  std::copy_n(from.begin(), count, regions.begin());
}

bool pointer_over_regions(std::span<const HitRegion> regions, platform::PixelPoint pointer,
                          platform::PixelPoint window, double scale) {
  // Zero, negative, NaN or infinite scales give false instead of being divided by.
  if (!(scale > 0) || !std::isfinite(scale)) return false;
  // Screen pixels to points relative to the window: pointer x 1100, window x 1000, scale 2 give
  // 50.
  const double px = (static_cast<double>(pointer.x) - window.x) / scale;
  const double py = (static_cast<double>(pointer.y) - window.y) / scale;
  for (const auto& region : regions) {
    if (region.contains(px, py)) return true;
  }
  return false;
}

app::CommandOutcome set_widget_hit_regions(app::CommandCall& call) {
  auto regions = call.args().required<HitRegions>("regions");
  if (!regions) return std::move(regions).rejection();
  const auto& caller = call.window_label();
  // Both the bar and the workspace may set the bar's regions; every other window is refused.
  if (caller != kBar && caller != kWorkspace) return region_failed();
  // Validated here too, so a bad list is refused before any wait on the main thread.
  if (auto valid = validate_hit_regions(*regions); !valid.ok()) return std::move(valid).error();
  auto& app = call.app();
  // A bar that does not exist fails at once instead of queueing work for the main thread.
  if (!app.platform().window_exists(kBar)) return region_failed();
  auto applied = platform::run_on_main_and_wait(
      app.platform(),
      [&app, list = std::move(regions).value()]() mutable {
        return update_widget_regions(app, kBar, std::move(list));
      },
      kMainThreadWait);
  if (!applied) return region_failed();
  if (!applied->ok()) return std::move(*applied).error();
  platform::Json reply;
  reply["applied"] = true;
  reply["platform"] = "linux";
  return reply;
}

}  // namespace tavro::windows

namespace tavro::app {

ReadResult<windows::HitRegion> ArgReader<windows::HitRegion>::read(const nlohmann::json& value) {
  static constexpr std::string_view kType = "struct HitRegion";
  if (!value.is_object()) return expected(kType, value);
  windows::HitRegion region;
  // Each required key is read into its field through this table; the first missing or non-numeric
  // key ends the read with that error.
  const std::pair<const char*, double*> fields[] = {
      {"x", &region.x}, {"y", &region.y}, {"width", &region.width}, {"height", &region.height}};
  for (const auto& [key, target] : fields) {
    auto it = value.find(key);
    if (it == value.end()) return ReadError{std::string("missing field `") + key + "`"};
    if (!it->is_number())
      return ReadError{std::string("invalid type for `") + key +
                       "`: " + expected("a number", *it).reason};
    *target = it->get<double>();
  }
  // Extra keys are checked only after all four were read, so a missing field is reported before an
  // unknown one.
  for (const auto& [key, item] : value.items()) {
    if (key != "x" && key != "y" && key != "width" && key != "height") {
      return ReadError{"unknown field `" + key +
                       "`, expected one of `x`, `y`, `width`, `height` in " + std::string(kType)};
    }
  }
  return region;
}

}  // namespace tavro::app
