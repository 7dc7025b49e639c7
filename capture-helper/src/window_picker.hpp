// The picker mode on X11, which has no system window picker: a crosshair grab of pointer and
// keyboard on the root window. Button 1 picks the application window under the pointer;
// Escape or button 3 cancels.
#pragma once

#include <chrono>
#include <variant>

#include <X11/Xlib.h>

#include "helper_output.hpp"

namespace tavro::capture_helper {

struct Picked {
  Window window = None;
};

// CAPTURE_PERMISSION when the grab cannot be had (another program holds one), CAPTURE_TIMEOUT
// at the deadline.
using PickResult = std::variant<Picked, Cancelled, FailureCode>;

PickResult pick_window(Display* display, std::chrono::steady_clock::time_point deadline);

// The application window under a point of the root window: of the top-level windows that
// contain the point, topmost first, the first whose own tree holds a viewable InputOutput window
// carrying WM_STATE (a window manager's frame holds the client among its decorations). Input-only
// and unmapped windows, and override-redirect windows without WM_STATE such as menus and
// tooltips, are looked through. When no window there carries WM_STATE (no window manager runs),
// the topmost viewable top-level that is not override-redirect; None on the bare desktop.
Window client_window_at(Display* display, int root_x, int root_y);

}  // namespace tavro::capture_helper
