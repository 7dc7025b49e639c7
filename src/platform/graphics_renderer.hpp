// Which kind of renderer draws the web views' WebGL: a graphics processor, or the main
// processor (Mesa's llvmpipe and softpipe, lavapipe under zink, SwiftShader). The pages draw
// their 3-D mascot sparingly on the latter, where every frame costs a good share of a core.
// Asked once at start, before the pages load; the answer travels with the page bridge script.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace tavro::platform {

enum class RendererKind { kUnknown, kHardware, kSoftware };

// What the display's graphics stack says about itself; empty texts are answers that were not
// given (an extension missing, a call that failed).
struct RendererFacts {
  std::string driver;            // EGL driver name, e.g. "swrast", "iris", "radeonsi"
  bool software_device = false;  // the display's device offers EGL_MESA_device_software
  std::string gl_renderer;       // GL_RENDERER of a context on that display
};

// Pure: the kind the facts name. Any sign of a software renderer wins; a driver or renderer
// name without one is a graphics processor; no facts at all leave it unknown.
RendererKind classify_renderer(const RendererFacts& facts);

// "software", "hardware", or empty for unknown: the page bridge's word for it.
std::string_view renderer_kind_text(RendererKind kind);

// The probe of the display's graphics stack. Real: EGL (platform/gtk); fake: given facts.
class RendererProbe {
 public:
  virtual ~RendererProbe() = default;
  // Runs on the main thread after the display is open; never throws.
  virtual RendererFacts probe() = 0;
};

// The kind for this start: unknown without a probe.
RendererKind detect_renderer(RendererProbe* probe);

}  // namespace tavro::platform
