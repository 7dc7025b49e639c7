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

// The application window at or below a top-level window: the first that carries WM_STATE,
// breadth first; the window itself when none does (no window manager).
Window client_window(Display* display, Window top_level);

}  // namespace tavro::capture_helper
