// One X connection for the helper's run, and a trap for the protocol errors that windows
// vanishing mid-query raise.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <X11/Xlib.h>

namespace tavro::capture_helper {

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

// Nothing without an X server (no DISPLAY, or a Wayland session without Xwayland). Installs
// the helper's error handlers, which never print and never end the process, except for a lost
// connection, which `on_connection_lost` answers (it must not return).
DisplayHandle open_display(void (*on_connection_lost)());

// Collects protocol errors from its creation to each check. Xlib's error handler is one per
// process; the helper uses one connection from one thread at a time, which this relies on.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display);
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;
  ~ErrorTrap();

  // Waits for the server to answer everything sent so far; true when any request failed.
  bool failed();

 private:
  Display* display_;
};

// Property helpers; nothing when the property is missing, of another type or the window gone.
std::optional<std::string> text_property(Display* display, Window window, const char* name,
                                         const char* type);
std::optional<unsigned long> cardinal_property(Display* display, Window window, const char* name);
bool has_property(Display* display, Window window, const char* name);

}  // namespace tavro::capture_helper
