#include "window_capture.hpp"

#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/Xcomposite.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>

#include "capture_name.hpp"
#include "pixel_size.hpp"
#include "x11_session.hpp"

namespace tavro::capture_helper {
namespace {

struct ImageDeleter {
  void operator()(XImage* image) const { XDestroyImage(image); }
};
using ImageHandle = std::unique_ptr<XImage, ImageDeleter>;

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
  if (!XResQueryExtension(display, &event_base, &error_base) ||
      !XResQueryVersion(display, &major, &minor) || (major == 1 && minor < 2) || major < 1) {
    return std::nullopt;
  }
  ErrorTrap trap(display);
  XResClientIdSpec spec{window, XRES_CLIENT_ID_PID_MASK};
  long count = 0;
  XResClientIdValue* values = nullptr;
  const Status status = XResQueryClientIds(display, 1, &spec, &count, &values);
  std::optional<std::int32_t> pid;
  if (status == Success && !trap.failed()) {
    for (long i = 0; i < count && !pid; ++i) {
      const pid_t found = XResGetClientPid(&values[i]);
      if (found > 0) pid = static_cast<std::int32_t>(found);
    }
  }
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
    if (XGetClassHint(display, window, &hint) != 0 && !trap.failed()) {
      if (hint.res_class != nullptr && hint.res_class[0] != '\0') {
        name = hint.res_class;
      } else if (hint.res_name != nullptr) {
        name = hint.res_name;
      }
    }
  }
  if (hint.res_class != nullptr) XFree(hint.res_class);
  if (hint.res_name != nullptr) XFree(hint.res_name);
  if (!name.empty() || !pid || *pid < 1) return name;
  std::ifstream comm("/proc/" + std::to_string(*pid) + "/comm");
  std::string line;
  std::getline(comm, line);
  return trim_line_end(line);
}

std::string window_title(Display* display, Window window) {
  if (auto title = text_property(display, window, "_NET_WM_NAME", "UTF8_STRING")) return *title;
  ErrorTrap trap(display);
  XTextProperty property{nullptr, None, 0, 0};
  if (XGetWMName(display, window, &property) == 0 || trap.failed() || property.value == nullptr) {
    return {};
  }
  std::unique_ptr<unsigned char, XFreeDeleter> value(property.value);
  char** list = nullptr;
  int count = 0;
  std::string title;
  if (Xutf8TextPropertyToTextList(display, &property, &list, &count) >= Success && count > 0 &&
      list != nullptr) {
    title = list[0];
  }
  if (list != nullptr) XFreeStringList(list);
  return title;
}

bool compositor_runs(Display* display) {
  const std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
  const Atom atom = XInternAtom(display, selection.c_str(), False);
  int event_base = 0;
  int error_base = 0;
  return XGetSelectionOwner(display, atom) != None &&
         XCompositeQueryExtension(display, &event_base, &error_base);
}

ImageHandle read_image(Display* display, Drawable drawable, unsigned width, unsigned height) {
  ErrorTrap trap(display);
  ImageHandle image(XGetImage(display, drawable, 0, 0, width, height, AllPlanes, ZPixmap));
  if (trap.failed()) return nullptr;
  return image;
}

unsigned mask_shift(unsigned long mask) {
  unsigned shift = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

std::uint8_t channel(unsigned long pixel, unsigned long mask, unsigned shift) {
  const unsigned long max = mask >> shift;
  const unsigned long value = (pixel & mask) >> shift;
  return static_cast<std::uint8_t>(max == 255 ? value : value * 255 / max);
}

std::optional<RgbaImage> to_rgba(XImage& image) {
  if (image.red_mask == 0 || image.green_mask == 0 || image.blue_mask == 0) return std::nullopt;
  RgbaImage rgba;
  rgba.width = static_cast<std::uint32_t>(image.width);
  rgba.height = static_cast<std::uint32_t>(image.height);
  rgba.pixels.resize(std::size_t{rgba.width} * rgba.height * 4);
  std::uint8_t* out = rgba.pixels.data();
  // The common case of every true-colour server: 32 bits per pixel, BGRX in memory.
  if (image.bits_per_pixel == 32 && image.byte_order == LSBFirst && image.red_mask == 0xff0000 &&
      image.green_mask == 0xff00 && image.blue_mask == 0xff) {
    for (int y = 0; y < image.height; ++y) {
      const auto* row =
          reinterpret_cast<const std::uint8_t*>(image.data) +
          static_cast<std::size_t>(y) * static_cast<std::size_t>(image.bytes_per_line);
      for (int x = 0; x < image.width; ++x, out += 4, row += 4) {
        out[0] = row[2];
        out[1] = row[1];
        out[2] = row[0];
        out[3] = 255;
      }
    }
    return rgba;
  }
  const unsigned red_shift = mask_shift(image.red_mask);
  const unsigned green_shift = mask_shift(image.green_mask);
  const unsigned blue_shift = mask_shift(image.blue_mask);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x, out += 4) {
      const unsigned long pixel = XGetPixel(&image, x, y);
      out[0] = channel(pixel, image.red_mask, red_shift);
      out[1] = channel(pixel, image.green_mask, green_shift);
      out[2] = channel(pixel, image.blue_mask, blue_shift);
      out[3] = 255;
    }
  }
  return rgba;
}

}  // namespace

std::optional<std::int32_t> window_owner_pid(Display* display, Window window) {
  if (auto pid = pid_from_xres(display, window)) return pid;
  auto property = cardinal_property(display, window, "_NET_WM_PID");
  if (!property || *property < 1 || *property > 0x7fffffff) return std::nullopt;
  return static_cast<std::int32_t>(*property);
}

std::optional<RgbaImage> window_pixels(Display* display, Window window, unsigned width,
                                       unsigned height) {
  ImageHandle image;
  // A compositor redirects windows off screen: their pixels live in its pixmap, and reading
  // the window itself may give the stale frame buffer.
  if (compositor_runs(display)) {
    ErrorTrap trap(display);
    const Pixmap pixmap = XCompositeNameWindowPixmap(display, window);
    if (!trap.failed() && pixmap != None) {
      image = read_image(display, pixmap, width, height);
      XFreePixmap(display, pixmap);
    }
  }
  if (!image) image = read_image(display, window, width, height);
  if (!image) return std::nullopt;
  return to_rgba(*image);
}

CaptureResult capture_window(Display* display, const CaptureRequest& request) {
  XWindowAttributes attributes{};
  {
    ErrorTrap trap(display);
    if (request.window == None || XGetWindowAttributes(display, request.window, &attributes) == 0 ||
        trap.failed()) {
      return FailureCode::kFailed;
    }
  }
  if (attributes.map_state != IsViewable) return FailureCode::kFailed;
  const auto owner = window_owner_pid(display, request.window);
  if (request.owner_pid && owner != request.owner_pid) return FailureCode::kFailed;

  // X windows are measured in pixels already: the scale is 1.
  const auto size = capture_pixel_size(attributes.width, attributes.height, 1.0);
  if (!size) return FailureCode::kSize;

  auto pixels = window_pixels(display, request.window, size->width, size->height);
  if (!pixels) return FailureCode::kFailed;
  auto png = encode_png(*pixels);
  if (!png) return FailureCode::kFailed;

  CaptureSuccess success;
  success.png = std::move(*png);
  success.width = size->width;
  success.height = size->height;
  success.captured_at =
      internet_date_time(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()));
  if (request.with_name) {
    success.name = capture_name(application_name(display, request.window, owner),
                                window_title(display, request.window));
  }
  return success;
}

}  // namespace tavro::capture_helper
