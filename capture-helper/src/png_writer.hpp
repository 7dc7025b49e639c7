// PNG encoding of captured pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tavro::capture_helper {

inline constexpr std::size_t kMaxPngBytes = 26'214'400;

// 8-bit RGBA rows, `width * 4` bytes each, top row first.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

// The PNG file, or nothing when libpng fails or the file would exceed kMaxPngBytes.
std::optional<std::vector<std::uint8_t>> encode_png(const RgbaImage& image);

}  // namespace tavro::capture_helper
