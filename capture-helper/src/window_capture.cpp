/*
 * Captures one X window as a PNG with its size, time and, in dropped-window mode, a name.
 * capture_window checks that the window exists and is viewable, optionally checks its owner
 * process, sizes it through capture_pixel_size, reads its pixels with window_pixels and encodes
 * them with encode_png. The owner comes from the X-Resource client record, else _NET_WM_PID; the
 * name joins the class hint (or the owner's /proc comm) with the title. X calls that a vanished
 * window can make fail run while an ErrorTrap lives and are checked through its failed().
 */
#include "window_capture.hpp"

#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>

#include "capture_name.hpp"
#include "pixel_size.hpp"
#include "window_contents.hpp"
#include "x11_session.hpp"

namespace tavro::capture_helper {
namespace {

struct XFreeDeleter {
  void operator()(void* data) const {
    if (data != nullptr) XFree(data);
  }
};

std::optional<std::int32_t> pid_from_xres(Display* display, Window window) {
  int event_base = 0;
  int error_base = 0;
  int major = 0;
  int minor = 0;
  // Client-id queries need X-Resource 1.2 or later; versions 0.x, 1.0 and 1.1 are refused.
  if (!XResQueryExtension(display, &event_base, &error_base) ||
      !XResQueryVersion(display, &major, &minor) || (major == 1 && minor < 2) || major < 1) {
    return std::nullopt;
  }
  ErrorTrap trap(display);
  // Asks only for the PID part of the id of the client that created the window.
  XResClientIdSpec spec{window, XRES_CLIENT_ID_PID_MASK};
  long count = 0;
  XResClientIdValue* values = nullptr;
  const Status status = XResQueryClientIds(display, 1, &spec, &count, &values);
  std::optional<std::int32_t> pid;
  if (status == Success && !trap.failed()) {
    // The first positive PID among the returned values wins; non-positive results are skipped.
    for (long i = 0; i < count && !pid; ++i) {
      const pid_t found = XResGetClientPid(&values[i]);
      if (found > 0) pid = static_cast<std::int32_t>(found);
    }
  }
  // The reply is freed whenever it was allocated, even if the trap saw an error.
  if (values != nullptr) XResClientIdsDestroy(count, values);
  return pid;
}

std::string trim_line_end(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

std::string application_name(Display* display, Window window, std::optional<std::int32_t> pid) {
  XClassHint hint{nullptr, nullptr};
  std::string name;
  {
    ErrorTrap trap(display);
    // A non-empty res_class is preferred; an empty or missing class falls back to res_name.
    if (XGetClassHint(display, window, &hint) != 0 && !trap.failed()) {
      if (hint.res_class != nullptr && hint.res_class[0] != '\0') {
        name = hint.res_class;
      } else if (hint.res_name != nullptr) {
        name = hint.res_name;
      }
    }
  }
  // Both hint strings are freed whether or not the query succeeded.
  if (hint.res_class != nullptr) XFree(hint.res_class);
  if (hint.res_name != nullptr) XFree(hint.res_name);
  // /proc/<pid>/comm is read only when the hint gave nothing and a positive pid is known; an
  // unreadable file yields the empty name.
  if (!name.empty() || !pid || *pid < 1) return name;
  std::ifstream comm("/proc/" + std::to_string(*pid) + "/comm");
  std::string line;
  std::getline(comm, line);
  return trim_line_end(line);
}

std::string window_title(Display* display, Window window) {
  // The UTF-8 _NET_WM_NAME comes first; otherwise WM_NAME is converted to UTF-8 by Xlib.
  if (auto title = text_property(display, window, "_NET_WM_NAME", "UTF8_STRING")) return *title;
  ErrorTrap trap(display);
  XTextProperty property{nullptr, None, 0, 0};
  if (XGetWMName(display, window, &property) == 0 || trap.failed() || property.value == nullptr) {
    return {};
  }
  // Holding property.value here frees it on every return below.
  std::unique_ptr<unsigned char, XFreeDeleter> value(property.value);
  char** list = nullptr;
  int count = 0;
  std::string title;
  // Positive results count unconvertible characters, so a partly converted title is still taken;
  // only the first string is used.
  if (Xutf8TextPropertyToTextList(display, &property, &list, &count) >= Success && count > 0 &&
      list != nullptr) {
    title = list[0];
  }
  if (list != nullptr) XFreeStringList(list);
  return title;
}

}  // namespace

std::optional<std::int32_t> window_owner_pid(Display* display, Window window) {
  if (auto pid = pid_from_xres(display, window)) return pid;
  auto property = cardinal_property(display, window, "_NET_WM_PID");
  // _NET_WM_PID is a CARDINAL; only 1 through INT32_MAX fit the result.
  if (!property || *property < 1 || *property > 0x7fffffff) return std::nullopt;
  return static_cast<std::int32_t>(*property);
}

CaptureResult capture_window(Display* display, const CaptureRequest& request) {
  XWindowAttributes attributes{};
  {
    ErrorTrap trap(display);
    // None is rejected before any request is sent for it.
    if (request.window == None || XGetWindowAttributes(display, request.window, &attributes) == 0 ||
        trap.failed()) {
      return FailureCode::kFailed;
    }
  }
  // A window that is unmapped, or whose ancestor is, is not IsViewable and has nothing to read.
  if (attributes.map_state != IsViewable) return FailureCode::kFailed;
  const auto owner = window_owner_pid(display, request.window);
  // An unknown owner compares unequal to a requested pid, so the check fails then too.
  if (request.owner_pid && owner != request.owner_pid) return FailureCode::kFailed;

  // X windows are measured in pixels already: the scale is 1.
  const auto size = capture_pixel_size(attributes.width, attributes.height, 1.0);
  // E.g. 5000 x 4000 pixels is 20,000,000, above kMaxCapturePixels, so CAPTURE_SIZE.
  if (!size) return FailureCode::kSize;

  auto pixels = window_pixels(display, request.window, attributes, size->width, size->height);
  if (!pixels) return FailureCode::kFailed;
  auto png = encode_png(*pixels);
  if (!png) return FailureCode::kFailed;

  CaptureSuccess success;
  success.png = std::move(*png);
  success.width = size->width;
  success.height = size->height;
  // Taken after the pixels are read and encoded, so it marks the end of the capture.
  success.captured_at =
      internet_date_time(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()));
  if (request.with_name) {
    // The owner found above is reused for the /proc fallback.
    success.name = capture_name(application_name(display, request.window, owner),
                                window_title(display, request.window));
  }
  return success;
}

}  // namespace tavro::capture_helper
