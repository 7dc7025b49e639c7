/*
 * Turns the facts a RendererProbe reports into a RendererKind, and that kind into the word the
 * page bridge uses. The checks run from most direct to least: the device flag, then an exact
 * driver name, then a substring of the GL renderer text, all compared in lower case.
 */
#include "platform/graphics_renderer.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace tavro::platform {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Mesa's software drivers as EGL names them.
constexpr std::array<std::string_view, 3> kSoftwareDrivers = {"swrast", "kms_swrast", "softpipe"};
// Renderer names of software rasterisers; zink over lavapipe names llvmpipe too.
constexpr std::array<std::string_view, 6> kSoftwareRenderers = {
    "llvmpipe", "softpipe", "lavapipe", "swiftshader", "software rasterizer", "swrast"};

}  // namespace

// Driver names must match a list entry exactly, while renderer text need only contain one: driver
// "KMS_SWRAST" lowers to a match, driver "iris" with an empty renderer gives kHardware, and both
// empty give kUnknown.
RendererKind classify_renderer(const RendererFacts& facts) {
  if (facts.software_device) return RendererKind::kSoftware;
  const std::string driver = lower(facts.driver);
  if (std::find(kSoftwareDrivers.begin(), kSoftwareDrivers.end(), driver) !=
      kSoftwareDrivers.end()) {
    return RendererKind::kSoftware;
  }
  const std::string renderer = lower(facts.gl_renderer);
  for (const auto name : kSoftwareRenderers) {
    if (renderer.find(name) != std::string::npos) return RendererKind::kSoftware;
  }
  if (!driver.empty() || !renderer.empty()) return RendererKind::kHardware;
  return RendererKind::kUnknown;
}

std::string_view renderer_kind_text(RendererKind kind) {
  switch (kind) {
    case RendererKind::kHardware:
      return "hardware";
    case RendererKind::kSoftware:
      return "software";
    case RendererKind::kUnknown:
      break;
  }
  // kUnknown, and any value outside the enum, fall through to the empty word.
  return "";
}

RendererKind detect_renderer(RendererProbe* probe) {
  if (probe == nullptr) return RendererKind::kUnknown;
  return classify_renderer(probe->probe());
}

}  // namespace tavro::platform
