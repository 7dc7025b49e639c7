// The pointer through Xlib on a display connection of the reader's own, so a polling thread
// never touches GTK's connection (which belongs to the main thread).
#include "platform/gtk/gtk_desktop.hpp"

#include <gdk/gdk.h>

#include <string>

// Last: Xlib defines macros (Status, Bool) that clash with our names.
#include <X11/Xlib.h>

namespace tavro::platform {
namespace {

class X11PointerReader final : public PointerReader {
 public:
  explicit X11PointerReader(Display* display) : display_(display) {}
  ~X11PointerReader() override { XCloseDisplay(display_); }
  X11PointerReader(const X11PointerReader&) = delete;
  X11PointerReader& operator=(const X11PointerReader&) = delete;

  std::optional<PointerState> read() override {
    Window root_return = 0;
    Window child = 0;
    int root_x = 0;
    int root_y = 0;
    int win_x = 0;
    int win_y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(display_, DefaultRootWindow(display_), &root_return, &child, &root_x,
                       &root_y, &win_x, &win_y, &mask)) {
      return std::nullopt;  // the pointer is on another screen of this display
    }
    return PointerState{root_x, root_y, (mask & Button1Mask) != 0};
  }

 private:
  Display* display_;
};

class X11PointerSource final : public PointerSource {
 public:
  explicit X11PointerSource(std::string display_name) : display_name_(std::move(display_name)) {}

  std::unique_ptr<PointerReader> open() override {
    Display* display = XOpenDisplay(display_name_.empty() ? nullptr : display_name_.c_str());
    if (display == nullptr) return nullptr;
    return std::make_unique<X11PointerReader>(display);
  }

 private:
  std::string display_name_;
};

}  // namespace

std::shared_ptr<PointerSource> make_x11_pointer_source() {
  GdkDisplay* display = gdk_display_get_default();
  // Only an X11 display can be polled this way; elsewhere no reader opens.
  const char* name = display != nullptr ? gdk_display_get_name(display) : nullptr;
  return std::make_shared<X11PointerSource>(name != nullptr ? name : "");
}

}  // namespace tavro::platform
