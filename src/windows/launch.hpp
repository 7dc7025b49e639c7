// Whether this process was started at login. Fixed at start-up, read-only afterwards.
#pragma once

#include <span>
#include <string_view>

namespace tavro::app {
class App;
}

namespace tavro::windows {

inline constexpr std::string_view kAutostartArgument = "--autostart";

// A managed state object of the application.
struct Launch {
  bool autostart = false;
};

// Launch at login marks itself with exactly "--autostart" (byte-wise, in any position); an
// argument that only begins with it does not count.
Launch launch_from_arguments(std::span<const char* const> arguments);

// The Launch state of the application; false when it was never registered.
bool launched_by_autostart(app::App& app);

}  // namespace tavro::windows
