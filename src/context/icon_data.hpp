// The default window icon, decoded from PNG at build time.
#pragma once

#include <cstdint>
#include <span>

namespace tavro::context {

struct IconData {
  std::uint32_t width;
  std::uint32_t height;
  std::span<const std::uint8_t> rgba;  // width * height * 4 bytes, rows top to bottom
};

namespace generated {
IconData window_icon();
}

}  // namespace tavro::context
