/*
 * Checks how the display's facts (a driver name, a software-device flag and a renderer string) are
 * sorted into software, hardware or unknown. Detection asks the probe for those facts once and
 * copes with having no probe. The page bridge script then carries the result as a renderer field
 * that the page reads.
 */
#include "platform/graphics_renderer.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/fake/fake_renderer_probe.hpp"
#include "platform/page_channel.hpp"

namespace tavro::platform {
namespace {

using ::testing::HasSubstr;

// One table row: a label printed when the row fails, the facts given, and the kind expected.
struct Case {
  const char* what;
  RendererFacts facts;
  RendererKind kind;
};

// Any one of these makes the kind software: a software driver name in any letter case, the
// software-device flag even beside a hardware driver name, or a software renderer named anywhere
// in the renderer string, as with zink over llvmpipe. With no facts at all the kind is unknown.
TEST(GraphicsRenderer, ClassifiesWhatTheDisplayTells) {
  const Case cases[] = {
      {"Mesa's software driver", {"swrast", false, ""}, RendererKind::kSoftware},
      {"software on a display device", {"kms_swrast", false, ""}, RendererKind::kSoftware},
      {"driver name in capitals", {"SWRAST", false, ""}, RendererKind::kSoftware},
      {"software device, no driver name", {"", true, ""}, RendererKind::kSoftware},
      {"software device beats a driver name", {"zink", true, ""}, RendererKind::kSoftware},
      {"llvmpipe", {"", false, "llvmpipe (LLVM 15.0.6, 256 bits)"}, RendererKind::kSoftware},
      {"softpipe", {"", false, "softpipe"}, RendererKind::kSoftware},
      {"zink over lavapipe",
       {"zink", false, "zink Vulkan 1.3(llvmpipe (LLVM 15.0.6, 256 bits) (MESA_LLVMPIPE))"},
       RendererKind::kSoftware},
      {"lavapipe", {"", false, "lavapipe"}, RendererKind::kSoftware},
      {"SwiftShader",
       {"", false, "ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero)), SwiftShader)"},
       RendererKind::kSoftware},
      {"Intel",
       {"iris", false, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)"},
       RendererKind::kHardware},
      {"AMD", {"radeonsi", false, ""}, RendererKind::kHardware},
      {"virtual machine with 3-D", {"virtio_gpu", false, "virgl"}, RendererKind::kHardware},
      {"renderer name only",
       {"", false, "NVIDIA GeForce RTX 3060/PCIe/SSE2"},
       RendererKind::kHardware},
      {"nothing told", {"", false, ""}, RendererKind::kUnknown},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classify_renderer(c.facts), c.kind) << c.what;
  }
}

TEST(GraphicsRenderer, DetectsThroughTheProbeOnce) {
  FakeRendererProbe software({"swrast", false, ""});
  EXPECT_EQ(detect_renderer(&software), RendererKind::kSoftware);
  // The probe counts its calls, and one call shows detection asks only once.
  EXPECT_EQ(software.calls, 1);
  FakeRendererProbe silent;
  EXPECT_EQ(detect_renderer(&silent), RendererKind::kUnknown);
  // A null probe is accepted and yields unknown.
  EXPECT_EQ(detect_renderer(nullptr), RendererKind::kUnknown);
}

TEST(GraphicsRenderer, ThePageReadsTheKindFromTheBridgeScript) {
  EXPECT_THAT(page_bridge_script("k", RendererKind::kSoftware),
              HasSubstr(R"("renderer":"software"})"));
  EXPECT_THAT(page_bridge_script("k", RendererKind::kHardware),
              HasSubstr(R"("renderer":"hardware"})"));
  // With no kind given the field is JSON null, and renderer is among the members of the frozen
  // bridge object.
  EXPECT_THAT(page_bridge_script("k"), HasSubstr(R"("renderer":null})"));
  EXPECT_THAT(
      page_bridge_script("k"),
      HasSubstr("freeze({ invoke, invokeHeld, invokeWithJson, sendPieces, listen, messageAddress, "
                "renderer })"));
}

}  // namespace
}  // namespace tavro::platform
