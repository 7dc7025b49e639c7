#include "pixel_size.hpp"

#include <cmath>

namespace tavro::capture_helper {
namespace {

// 2^63 as a double: the first value that no longer fits a signed 64-bit integer.
constexpr double kInt64Limit = 9223372036854775808.0;

std::optional<std::int64_t> rounded_side(double points, double scale) {
  const double pixels = std::round(points * scale);  // halves away from zero
  if (!std::isfinite(pixels) || pixels >= kInt64Limit || pixels < -kInt64Limit) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(pixels);
}

}  // namespace

std::optional<PixelSize> capture_pixel_size(double width_points, double height_points,
                                            double scale) {
  const auto width = rounded_side(width_points, scale);
  const auto height = rounded_side(height_points, scale);
  if (!width || !height || *width < 1 || *height < 1) return std::nullopt;
  // Both sides are at least 1, so either one above the limit already exceeds it; checking
  // them first keeps the product from overflowing.
  const auto w = static_cast<std::uint64_t>(*width);
  const auto h = static_cast<std::uint64_t>(*height);
  if (w > kMaxCapturePixels || h > kMaxCapturePixels || w * h > kMaxCapturePixels) {
    return std::nullopt;
  }
  return PixelSize{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
}

}  // namespace tavro::capture_helper
