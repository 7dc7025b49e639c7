/*
 * Plans bar placement from plain data. parse_simulated_notch reads the simulated notch text,
 * probe_notch turns it and the screen into a NotchProbe, and plan_bar_placement turns monitor and
 * probe into a notch, normal or no placement in physical pixels. A normal placement leaves x open,
 * and normal_bar_x picks it from the work area. Rounding to integers goes through round_half_away,
 * and scales are checked with usable_scale before pixels are computed from them.
 */
#include "windows/notch_plan.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace tavro::windows {
namespace {

// Accepted notch sizes in points; a notch outside them is dropped and the bar falls back to normal
// mode.
constexpr double kMinNotchWidth = 40;
constexpr double kMaxNotchWidth = 232;
constexpr double kMinNotchHeight = 16;
constexpr double kMaxNotchHeight = 44;
constexpr double kMaxScale = 16;

std::string_view trim(std::string_view text) {
  // The unsigned char cast keeps isspace defined for bytes above 127.
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  return text;
}

std::optional<double> parse_decimal(std::string_view text) {
  text = trim(text);
  if (text.empty()) return std::nullopt;
  // A leading "+" is part of the decimal form too.
  if (text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto* end = text.data() + text.size();
  // from_chars accepts neither leading blanks nor a plus sign, hence the stripping above; the
  // whole text must be consumed, so "12px" is rejected while "200", "2e2" and "200.5" pass.
  auto [ptr, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
  if (error != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// Within [lo, hi] as an integer, else nothing.
std::optional<std::int64_t> rounded_within(double value, std::int64_t lo, std::int64_t hi) {
  auto r = round_half_away(value);
  if (!r || *r < lo || *r > hi) return std::nullopt;
  return r;
}

}  // namespace

std::optional<SimulatedNotch> parse_simulated_notch(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  // Example: " 200 x 32 " splits at the first x into " 200 " and " 32 ", each trimmed, giving
  // {200, 32}; "200X32" has no lower-case x and gives nothing.
  const auto split = text->find('x');
  if (split == std::string_view::npos) return std::nullopt;
  auto width = parse_decimal(text->substr(0, split));
  auto height = parse_decimal(text->substr(split + 1));
  if (!width || !height) return std::nullopt;
  return SimulatedNotch{*width, *height};
}

// isnormal excludes zero, subnormals, NaN and infinities; the sign test excludes negatives.
bool usable_scale(double scale) { return std::isnormal(scale) && scale > 0 && scale <= kMaxScale; }

std::optional<std::int64_t> round_half_away(double value) {
  // Range check first: converting a NaN, an infinity or anything past the target's range to
  // an integer is undefined.
  if (!std::isfinite(value) || value >= 9.2e18 || value <= -9.2e18) return std::nullopt;
  // 9.2e18 lies just below the int64 maximum, so the cast stays in range; std::round takes halves
  // away from zero, 2.5 to 3 and −2.5 to −3.
  return static_cast<std::int64_t>(std::round(value));
}

NotchProbe probe_notch(std::optional<SimulatedNotch> simulated,
                       const std::optional<platform::Monitor>& screen) {
  // An unusable scale counts as no screen, so the division by the scale below only sees usable
  // values.
  if (!screen || !usable_scale(screen->scale)) return {ProbeKind::kUnavailable, 0, 0, 0, 0};
  NotchProbe probe{ProbeKind::kNone, 0, 0, 0, 0};
  if (simulated) {
    // The notch is centred on the screen's width in points: 3024 pixels at scale 2 are 1512
    // points, so a 200-point notch sits at x 656.
    const double screen_width = screen->size.width / screen->scale;
    probe.kind = ProbeKind::kNotch;
    probe.width = simulated->width;
    probe.height = simulated->height;
    probe.x = (screen_width - simulated->width) / 2;
  }
  return probe;
}

PlacementPlan plan_bar_placement(const platform::Monitor& monitor, const NotchProbe& probe,
                                 bool always_on_top) {
  const double s = monitor.scale;
  const std::int64_t mx = monitor.position.x;
  const std::int64_t my = monitor.position.y;
  const std::int64_t mw = monitor.size.width;
  const std::int64_t mh = monitor.size.height;

  // Notch mode: every test must pass, else normal mode.
  if (always_on_top && probe.kind == ProbeKind::kNotch && mw > 0 && mh > 0 && usable_scale(s)) {
    // The height is rounded up and must then lie in 16 to 44: 32.2 becomes 33.
    const auto notch_h =
        std::isfinite(probe.height)
            ? rounded_within(std::ceil(probe.height), kMinNotchHeight, kMaxNotchHeight)
            : std::nullopt;
    // The width is rounded to nearest, halves away from zero: 39.5 becomes 40 and passes, 232.5
    // becomes 233 and fails.
    const auto notch_w = rounded_within(probe.width, kMinNotchWidth, kMaxNotchWidth);
    const double center = probe.x + probe.width / 2;
    if (notch_h && notch_w && std::isfinite(center)) {
      // The dereference holds because usable_scale bounds s to 16, so s × 320 is finite; the frame
      // is at least 1 pixel and at most the monitor's width.
      const std::int64_t frame_w =
          std::min(mw, std::max<std::int64_t>(1, *round_half_away(s * kBarWidth)));
      // Notch height plus kBarHeight in pixels: scale 2 and notch 33 give round(2 × 253) = 506.
      const std::int64_t frame_h =
          std::min(mh, std::max<std::int64_t>(
                           1, *round_half_away(s * (static_cast<double>(*notch_h) + kBarHeight))));
      // Centres the frame on the notch's centre: monitor x 0, scale 2, notch x 656 and width 200
      // give centre 756 points = 1512 px, minus half of 640 = 1192.
      const auto left =
          round_half_away(static_cast<double>(mx) + s * center - static_cast<double>(frame_w) / 2);
      // A frame that would stick out of the monitor on either side gives up notch mode instead of
      // being shifted.
      if (left && *left >= mx && *left + frame_w <= mx + mw) {
        return NotchPlacement{
            {static_cast<std::uint32_t>(frame_w), static_cast<std::uint32_t>(frame_h)},
            {static_cast<std::int32_t>(*left), static_cast<std::int32_t>(my)},
            {true, static_cast<double>(*notch_w), static_cast<double>(*notch_h)}};
      }
    }
  }

  // Normal mode, below any safe-area inset.
  if (!usable_scale(s)) return NoPlacement{};
  // An unavailable probe's inset is ignored; any other probe supplies its own.
  double inset = probe.kind == ProbeKind::kUnavailable ? 0 : probe.top_inset;
  if (!(inset > 0)) inset = 0;  // negative and NaN count as none
  // The inset is rounded up in pixels so the bar never overlaps it.
  const double inset_px = std::ceil(s * inset);
  const std::int64_t work_x = monitor.work_position.x;
  const std::int64_t work_y = monitor.work_position.y;
  const std::int64_t work_w = monitor.work_size.width;
  const std::int64_t work_h = monitor.work_size.height;
  const double wide_top = static_cast<double>(my) + inset_px;
  // Saturates before converting so a top past the 32-bit range cannot overflow the later int32
  // cast.
  std::int64_t top = wide_top >= 2147483647.0 ? 2147483647 : static_cast<std::int64_t>(wide_top);
  // The bar starts at whichever is lower on screen, the inset line or the work area's top.
  top = std::min<std::int64_t>(std::max(top, work_y), 2147483647);
  const std::int64_t used = top - work_y;
  // No placement when the work area has no width or no rows are left: work y 0, height 30 and top
  // 30 give used 30 ≥ 30.
  if (work_w == 0 || used >= work_h) return NoPlacement{};
  const std::int64_t width =
      std::min(work_w, std::max<std::int64_t>(1, *round_half_away(s * kBarWidth)));
  // The height is cut to the rows left below top, so the bar never reaches past the work area's
  // bottom.
  const std::int64_t height =
      std::min(work_h - used, std::max<std::int64_t>(1, *round_half_away(s * kBarHeight)));
  return NormalPlacement{{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)},
                         static_cast<std::int32_t>(top),
                         static_cast<std::int32_t>(work_x),
                         static_cast<std::uint32_t>(work_w)};
}

std::int32_t normal_bar_x(const NormalPlacement& plan, bool center, std::int32_t present_x) {
  // room is negative when the bar is wider than the work area; then both clamps below pin x to
  // work_x.
  const std::int64_t room = static_cast<std::int64_t>(plan.work_width) - plan.size.width;
  // Example: work x 0, work width 1920, bar 640 give room 1280 and centred x 640; a present x of
  // 1500 clamps to 1280.
  std::int64_t x = center ? plan.work_x + room / 2 : present_x;
  x = std::max<std::int64_t>(x, plan.work_x);
  x = std::min<std::int64_t>(x, plan.work_x + std::max<std::int64_t>(room, 0));
  return static_cast<std::int32_t>(x);
}

bool notch_changed(const std::optional<NotchInfo>& previous, const NotchInfo& next) {
  if (!previous) return true;
  if (previous->has_notch != next.has_notch) return true;
  // When neither has a notch, sizes are not compared, so leftover sizes in a no-notch NotchInfo
  // never count as a change.
  return next.has_notch && (previous->width != next.width || previous->height != next.height);
}

}  // namespace tavro::windows
