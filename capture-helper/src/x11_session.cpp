/*
 * Holds the process-wide Xlib error state. open_display installs handlers that count protocol
 * errors in one shared counter and pass a lost connection to the caller's callback. ErrorTrap
 * syncs to take in earlier errors and resets the counter; each failed() syncs again, so every
 * error for the requests sent since has arrived before the count is read. The property readers
 * wrap XGetWindowProperty in a trap and free its buffer through PropertyData on every return.
 */
#include "x11_session.hpp"

#include <atomic>

#include <X11/Xatom.h>

namespace tavro::capture_helper {
namespace {

// Reset by each ErrorTrap constructor, so a trap sees the errors since the latest trap began.
std::atomic<int> error_count{0};
void (*connection_lost)() = nullptr;

// Returning makes Xlib go on; the error is only counted.
int count_error(Display*, XErrorEvent*) {
  error_count.fetch_add(1);
  return 0;
}

int lose_connection(Display*) {
  if (connection_lost != nullptr) connection_lost();
  return 0;  // Xlib ends the process itself when this returns
}

// Frees the buffer XGetWindowProperty allocated, on every return path.
struct PropertyData {
  unsigned char* data = nullptr;
  ~PropertyData() {
    if (data != nullptr) XFree(data);
  }
};

}  // namespace

// The handlers stay installed for the whole process. The handle is null when XOpenDisplay fails.
DisplayHandle open_display(void (*on_connection_lost)()) {
  connection_lost = on_connection_lost;
  XSetErrorHandler(count_error);
  XSetIOErrorHandler(lose_connection);
  return DisplayHandle(XOpenDisplay(nullptr));
}

ErrorTrap::ErrorTrap(Display* display) : display_(display) {
  // Syncing first lets errors of earlier requests arrive, so the reset discards them instead of
  // blaming this trap.
  XSync(display_, False);
  error_count.store(0);
}

// Takes in the errors of this trap's requests before a later trap resets the count.
ErrorTrap::~ErrorTrap() { XSync(display_, False); }

bool ErrorTrap::failed() {
  XSync(display_, False);
  return error_count.load() != 0;
}

std::optional<std::string> text_property(Display* display, Window window, const char* name,
                                         const char* type) {
  ErrorTrap trap(display);
  const Atom property = XInternAtom(display, name, False);
  const Atom wanted = XInternAtom(display, type, False);
  Atom actual_type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  PropertyData value;
  // 64 KiB of text is far more than any title; longer ones are cut there.
  const int status = XGetWindowProperty(display, window, property, 0, 16384, False, wanted,
                                        &actual_type, &format, &items, &after, &value.data);
  // For format 8, items is the byte count, so the string takes exactly those bytes rather than
  // relying on a terminator.
  if (trap.failed() || status != Success || actual_type != wanted || format != 8 ||
      value.data == nullptr) {
    return std::nullopt;
  }
  return std::string(reinterpret_cast<const char*>(value.data), items);
}

std::optional<unsigned long> cardinal_property(Display* display, Window window, const char* name) {
  ErrorTrap trap(display);
  const Atom property = XInternAtom(display, name, False);
  Atom actual_type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  PropertyData value;
  // Length 1 asks for a single 32-bit item.
  const int status = XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL,
                                        &actual_type, &format, &items, &after, &value.data);
  if (trap.failed() || status != Success || actual_type != XA_CARDINAL || format != 32 ||
      items < 1 || value.data == nullptr) {
    return std::nullopt;
  }
  // Format 32 items are held as longs whatever their size on the wire.
  return *reinterpret_cast<const unsigned long*>(value.data);
}

bool has_property(Display* display, Window window, const char* name) {
  ErrorTrap trap(display);
  // True interns nothing. An atom the server does not know can be on no window, so the answer is
  // false without a query.
  const Atom property = XInternAtom(display, name, True);
  if (property == None) return false;
  Atom actual_type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  PropertyData value;
  const int status = XGetWindowProperty(display, window, property, 0, 0, False, AnyPropertyType,
                                        &actual_type, &format, &items, &after, &value.data);
  // Length 0 fetches only the type; None means the property is absent.
  return !trap.failed() && status == Success && actual_type != None;
}

}  // namespace tavro::capture_helper
