// The two windows of the application and their options.
#pragma once

#include "platform/platform.hpp"

namespace tavro::app {

inline constexpr const char* kBarLabel = "bar";
inline constexpr const char* kWorkspaceLabel = "workspace";

// The floating bar: transparent, undecorated, always on top, shown at creation only when the
// process was started at login, never focused at creation.
platform::WindowOptions bar_window_options(bool autostart);

// The workspace: hidden at creation; the setup hook shows it unless started at login.
platform::WindowOptions workspace_window_options(bool english);

const char* workspace_title(bool english);

}  // namespace tavro::app
