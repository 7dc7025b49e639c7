// The renderer probe of the real program: asks EGL which driver draws for a display like the
// one the web views use. WebKitGTK renders on a surfaceless or render-node display of its own,
// so a surfaceless Mesa display (falling back to the default display) stands for it. A few
// tens of milliseconds once at start; everything it creates is released before it returns.
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>
#include <string_view>

#include "platform/gtk/gtk_desktop.hpp"

#ifndef EGL_PLATFORM_SURFACELESS_MESA
#define EGL_PLATFORM_SURFACELESS_MESA 0x31DD
#endif

namespace tavro::platform {
namespace {

constexpr EGLint kGlRenderer = 0x1F01;  // GL_RENDERER

bool has_word(const char* list, std::string_view word) {
  if (list == nullptr) return false;
  std::string_view rest(list);
  while (!rest.empty()) {
    const auto end = rest.find(' ');
    if (rest.substr(0, end) == word) return true;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return false;
}

template <class Fn>
Fn proc(const char* name) {
  return reinterpret_cast<Fn>(eglGetProcAddress(name));
}

EGLDisplay open_display() {
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (has_word(client, "EGL_MESA_platform_surfaceless")) {
    if (auto get = proc<PFNEGLGETPLATFORMDISPLAYEXTPROC>("eglGetPlatformDisplayEXT")) {
      EGLDisplay display = get(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
      if (display != EGL_NO_DISPLAY) return display;
    }
  }
  return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

void read_device(EGLDisplay display, RendererFacts& facts) {
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!has_word(client, "EGL_EXT_device_query") && !has_word(client, "EGL_EXT_device_base")) {
    return;
  }
  auto query_display = proc<PFNEGLQUERYDISPLAYATTRIBEXTPROC>("eglQueryDisplayAttribEXT");
  auto query_device = proc<PFNEGLQUERYDEVICESTRINGEXTPROC>("eglQueryDeviceStringEXT");
  if (query_display == nullptr || query_device == nullptr) return;
  EGLAttrib device = 0;
  if (query_display(display, EGL_DEVICE_EXT, &device) != EGL_TRUE || device == 0) return;
  facts.software_device =
      has_word(query_device(reinterpret_cast<EGLDeviceEXT>(device), EGL_EXTENSIONS),
               "EGL_MESA_device_software");
}

void read_gl_renderer(EGLDisplay display, RendererFacts& facts) {
  if (!has_word(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context")) return;
  if (eglBindAPI(EGL_OPENGL_ES_API) != EGL_TRUE) return;
  const EGLint config_attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  const bool have_config =
      eglChooseConfig(display, config_attributes, &config, 1, &count) == EGL_TRUE && count > 0;
  const EGLint context_attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  EGLContext context = eglCreateContext(display, have_config ? config : EGL_NO_CONFIG_KHR,
                                        EGL_NO_CONTEXT, context_attributes);
  if (context == EGL_NO_CONTEXT) return;
  if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE) {
    using GetString = const unsigned char* (*)(unsigned int);
    if (auto get_string = proc<GetString>("glGetString")) {
      if (const auto* name = get_string(kGlRenderer)) {
        facts.gl_renderer = reinterpret_cast<const char*>(name);
      }
    }
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  eglDestroyContext(display, context);
}

class EglRendererProbe final : public RendererProbe {
 public:
  RendererFacts probe() override {
    RendererFacts facts;
    EGLDisplay display = open_display();
    if (display == EGL_NO_DISPLAY) return facts;
    if (eglInitialize(display, nullptr, nullptr) != EGL_TRUE) return facts;
    if (has_word(eglQueryString(display, EGL_EXTENSIONS), "EGL_MESA_query_driver")) {
      using DriverName = const char* (*)(EGLDisplay);
      if (auto driver_name = proc<DriverName>("eglGetDisplayDriverName")) {
        if (const char* name = driver_name(display)) facts.driver = name;
      }
    }
    read_device(display, facts);
    // The driver or the device already tell; a context costs the most, so only when they don't.
    if (classify_renderer(facts) == RendererKind::kUnknown || facts.driver.empty()) {
      read_gl_renderer(display, facts);
    }
    eglTerminate(display);
    eglReleaseThread();
    return facts;
  }
};

}  // namespace

std::shared_ptr<RendererProbe> make_egl_renderer_probe() {
  return std::make_shared<EglRendererProbe>();
}

}  // namespace tavro::platform
