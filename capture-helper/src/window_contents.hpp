// A window's own pixels, not the screen's at its place: whatever lies on top of it, and the
// parts beyond the screen edge, do not reach the picture.
#pragma once

#include <optional>

#include <X11/Xlib.h>

#include "png_writer.hpp"

namespace tavro::capture_helper {

// The window's pixels as RGBA (alpha 255). The window is redirected off screen with the
// Composite extension for the read and given back afterwards; parts it did not repaint in
// time come out black rather than as the screen's pixels. Without Composite the window is read
// on screen. `attributes` are the window's own (its visual and border, which its off-screen
// pixmap includes and the picture leaves out). Nothing when the window cannot be read.
std::optional<RgbaImage> window_pixels(Display* display, Window window,
                                       const XWindowAttributes& attributes, unsigned width,
                                       unsigned height);

}  // namespace tavro::capture_helper
