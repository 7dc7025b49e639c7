// The pixel size of a capture: a window's size in points times the point-to-pixel scale.
#pragma once

#include <cstdint>
#include <optional>

namespace tavro::capture_helper {

inline constexpr std::uint64_t kMaxCapturePixels = 16'777'216;

struct PixelSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  bool operator==(const PixelSize&) const = default;
};

// Each side rounded to the nearest integer, halves away from zero. Nothing (CAPTURE_SIZE) when
// a side is not finite, below 1, does not fit a 64-bit integer, or the area is above
// kMaxCapturePixels.
std::optional<PixelSize> capture_pixel_size(double width_points, double height_points,
                                            double scale);

}  // namespace tavro::capture_helper
