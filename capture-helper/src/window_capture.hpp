// One still image of one X window, as the helper prints it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include <X11/Xlib.h>

#include "helper_output.hpp"
#include "png_writer.hpp"

namespace tavro::capture_helper {

using CaptureResult = std::variant<CaptureSuccess, FailureCode>;

struct CaptureRequest {
  Window window = None;
  std::optional<std::int32_t> owner_pid;  // the window must belong to it
  bool with_name = false;                 // dropped-window mode names the capture
};

// CAPTURE_FAILED when the window is gone, not viewable, owned by another process or its
// pixels cannot be read; CAPTURE_SIZE when its size is out of range.
CaptureResult capture_window(Display* display, const CaptureRequest& request);

// The process that created the window: the X server's record of the client (X-Resource),
// else the window's _NET_WM_PID.
std::optional<std::int32_t> window_owner_pid(Display* display, Window window);

}  // namespace tavro::capture_helper
