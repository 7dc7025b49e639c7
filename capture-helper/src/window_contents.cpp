/*
 * Reads a window's pixels as 8-bit RGBA. Without Composite 0.2 it reads the window directly with
 * XGetImage. With it, OffscreenRedirect points the window at an off-screen pixmap for this
 * connection, listens for Expose and Damage events, and wait_for_repaint gathers the exposed area
 * and the repainted area until nothing exposed is left unpainted, Damage is missing, or the wait
 * ends. window_pixels then reads the named pixmap inside the border, supplies the visual's colour
 * masks, converts to RGBA and blacks out what stayed unpainted. The redirect is undone when
 * OffscreenRedirect goes out of scope, after the read.
 */
#include "window_contents.hpp"

#include <poll.h>

#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xdamage.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>

#include "x11_session.hpp"

namespace tavro::capture_helper {
namespace {

// How long the window's owner gets to repaint what the redirect uncovered.
constexpr auto kRepaintWait = std::chrono::milliseconds(1000);

struct ImageDeleter {
  // XDestroyImage frees the image together with its pixel data.
  void operator()(XImage* image) const { XDestroyImage(image); }
};
using ImageHandle = std::unique_ptr<XImage, ImageDeleter>;

struct RegionDeleter {
  void operator()(Region region) const { XDestroyRegion(region); }
};
using RegionHandle = std::unique_ptr<std::remove_pointer_t<Region>, RegionDeleter>;

ImageHandle read_image(Display* display, Drawable drawable, int x, int y, unsigned width,
                       unsigned height) {
  ErrorTrap trap(display);
  // A null image without a trapped error also comes back null; the caller checks both cases the
  // same way.
  ImageHandle image(XGetImage(display, drawable, x, y, width, height, AllPlanes, ZPixmap));
  if (trap.failed()) return nullptr;
  return image;
}

// Counts trailing zero bits: 0xff00 gives 8, and a zero mask gives 0.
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
  // Scales a channel of any width to 0 through 255 with truncation: a 5-bit mask 0xf800 has shift
  // 11 and max 31, so 31 becomes 255 and 16 becomes 16 * 255 / 31 = 131.
  return static_cast<std::uint8_t>(max == 255 ? value : value * 255 / max);
}

std::optional<RgbaImage> to_rgba(XImage& image) {
  // Without a mask for every channel there is no way to split a pixel into colours.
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
        // Byte 0 is blue, 1 green and 2 red; the unused fourth byte is dropped and alpha set
        // opaque.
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
      // XGetPixel copes with any depth and byte order, at a cost per pixel.
      const unsigned long pixel = XGetPixel(&image, x, y);
      out[0] = channel(pixel, image.red_mask, red_shift);
      out[1] = channel(pixel, image.green_mask, green_shift);
      out[2] = channel(pixel, image.blue_mask, blue_shift);
      out[3] = 255;
    }
  }
  return rgba;
}

void add_rectangle(Region region, int x, int y, int width, int height) {
  XRectangle rectangle{static_cast<short>(x), static_cast<short>(y),
                       static_cast<unsigned short>(width), static_cast<unsigned short>(height)};
  // Each event rectangle is merged into the region, so overlaps count once.
  XUnionRectWithRegion(&rectangle, region, region);
}

void blank(RgbaImage& image, Region region) {
  XRectangle box{};
  // The clip box bounds the scan, clamped to the image; each pixel in it is then tested, so a
  // region that is not a rectangle is still followed exactly.
  XClipBox(region, &box);
  const auto x_end = std::min<std::uint32_t>(
      image.width, static_cast<std::uint32_t>(std::max(0, box.x + box.width)));
  const auto y_end = std::min<std::uint32_t>(
      image.height, static_cast<std::uint32_t>(std::max(0, box.y + box.height)));
  for (auto y = static_cast<std::uint32_t>(std::max<int>(0, box.y)); y < y_end; ++y) {
    for (auto x = static_cast<std::uint32_t>(std::max<int>(0, box.x)); x < x_end; ++x) {
      if (XPointInRegion(region, static_cast<int>(x), static_cast<int>(y)) == 0) continue;
      std::uint8_t* pixel = image.pixels.data() + (std::size_t{y} * image.width + x) * 4;
      // Alpha stays 255, so stale parts come out opaque black.
      pixel[0] = pixel[1] = pixel[2] = 0;
    }
  }
}

bool composite_available(Display* display) {
  int event_base = 0;
  int error_base = 0;
  // The server speaks the version we ask for; naming a window's pixmap came with 0.2.
  int major = XCOMPOSITE_MAJOR;
  int minor = XCOMPOSITE_MINOR;
  // 0.0 and 0.1 are refused, since they cannot name the window's pixmap.
  return XCompositeQueryExtension(display, &event_base, &error_base) != 0 &&
         XCompositeQueryVersion(display, &major, &minor) != 0 && (major > 0 || minor >= 2);
}

// While it lives the window is redirected off screen for this connection, and the connection
// hears of its exposures and of the drawing into it. Another redirect (a compositor's) stays.
class OffscreenRedirect {
 public:
  // Order matters: input and damage are set up before the redirect so its exposures and repaints
  // are heard, and anything queued earlier is synced and dropped first.
  OffscreenRedirect(Display* display, Window window) : display_(display), window_(window) {
    int error_base = 0;
    has_damage_ = XDamageQueryExtension(display_, &damage_event_, &error_base) != 0;
    ErrorTrap trap(display_);
    XSelectInput(display_, window_, ExposureMask);
    // Raw rectangles report every drawn rectangle, not just the first after a reset.
    if (has_damage_) damage_ = XDamageCreate(display_, window_, XDamageReportRawRectangles);
    // What was drawn before the redirect says nothing about the redirected pixels.
    XSync(display_, False);
    drain_events();
    XCompositeRedirectWindow(display_, window_, CompositeRedirectAutomatic);
    // Any error in the whole trapped sequence counts, including input selection or damage
    // creation; the destructor then skips the unredirect.
    redirected_ = !trap.failed();
  }
  OffscreenRedirect(const OffscreenRedirect&) = delete;
  OffscreenRedirect& operator=(const OffscreenRedirect&) = delete;
  // Errors on teardown, such as for a window destroyed meanwhile, are caught and ignored.
  ~OffscreenRedirect() {
    ErrorTrap trap(display_);
    if (redirected_) XCompositeUnredirectWindow(display_, window_, CompositeRedirectAutomatic);
    if (damage_ != None) XDamageDestroy(display_, damage_);
    XSelectInput(display_, window_, NoEventMask);
    (void)trap.failed();
  }

  bool redirected() const { return redirected_; }

  // The parts the redirect filled from the screen that the window has not yet repainted;
  // waits up to `within` for its owner to repaint them.
  RegionHandle wait_for_repaint(std::chrono::milliseconds within) {
    // The region still stale is exposed minus painted; without Damage nothing is ever painted, so
    // the first check returns the whole exposed area.
    const auto give_up = std::chrono::steady_clock::now() + within;
    for (;;) {
      XSync(display_, False);
      drain_events();
      RegionHandle stale(XCreateRegion());
      XSubtractRegion(exposed_.get(), painted_.get(), stale.get());
      const auto now = std::chrono::steady_clock::now();
      if (XEmptyRegion(stale.get()) != 0 || !has_damage_ || now >= give_up) return stale;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - now);
      // Blocks until the X connection has data or the time left, plus one millisecond, passes; the
      // millisecond covers the truncation of left so the loop does not wake just short of give_up.
      pollfd connection{ConnectionNumber(display_), POLLIN, 0};
      ::poll(&connection, 1, static_cast<int>(left.count()) + 1);
    }
  }

 private:
  void drain_events() {
    // Every queued event is consumed; events for other windows are dropped.
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      // Expose and damage rectangles are both relative to the window, so subtracting one region
      // from the other is meaningful.
      if (event.type == Expose && event.xexpose.window == window_) {
        add_rectangle(exposed_.get(), event.xexpose.x, event.xexpose.y, event.xexpose.width,
                      event.xexpose.height);
      } else if (has_damage_ && event.type == damage_event_ + XDamageNotify) {
        const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
        if (damage.drawable == window_) {
          add_rectangle(painted_.get(), damage.area.x, damage.area.y, damage.area.width,
                        damage.area.height);
        }
      }
    }
  }

  Display* display_;
  Window window_;
  bool has_damage_ = false;
  int damage_event_ = 0;
  Damage damage_ = None;
  bool redirected_ = false;
  // Both regions start empty; only drain_events adds to them.
  RegionHandle exposed_{XCreateRegion()};
  RegionHandle painted_{XCreateRegion()};
};

}  // namespace

std::optional<RgbaImage> window_pixels(Display* display, Window window,
                                       const XWindowAttributes& attributes, unsigned width,
                                       unsigned height) {
  // No repaint wait and no blanking happen on this path.
  if (!composite_available(display)) {
    auto image = read_image(display, window, 0, 0, width, height);
    if (!image) return std::nullopt;
    return to_rgba(*image);
  }
  OffscreenRedirect redirect(display, window);
  // A window that could not be redirected has no pixmap of its own worth reading.
  if (!redirect.redirected()) return std::nullopt;
  // The redirect copies the screen into the new pixmap and asks the owner to repaint the parts
  // that were covered or off screen; until it has, they show other windows.
  const RegionHandle stale = redirect.wait_for_repaint(kRepaintWait);
  ImageHandle image;
  {
    ErrorTrap trap(display);
    // The named pixmap covers the border as well, hence the read offset by border_width below.
    const Pixmap pixmap = XCompositeNameWindowPixmap(display, window);
    if (trap.failed() || pixmap == None) return std::nullopt;
    image = read_image(display, pixmap, attributes.border_width, attributes.border_width, width,
                       height);
    // Freeing the name does not touch the window's own storage; the image is already copied.
    XFreePixmap(display, pixmap);
  }
  if (!image) return std::nullopt;
  // A pixmap has no visual, so the image does not say how its pixels hold the colours.
  if (attributes.visual != nullptr) {
    // The masks come from the window's visual, which is how its pixmap holds colour.
    image->red_mask = attributes.visual->red_mask;
    image->green_mask = attributes.visual->green_mask;
    image->blue_mask = attributes.visual->blue_mask;
  }
  auto rgba = to_rgba(*image);
  // If conversion failed, nothing is blanked and the empty result is returned.
  if (rgba && XEmptyRegion(stale.get()) == 0) blank(*rgba, stale.get());
  return rgba;
}

}  // namespace tavro::capture_helper
