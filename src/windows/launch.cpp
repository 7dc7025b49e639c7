/*
 * Derives the Launch flag from the process arguments and reads it back from the app's managed
 * state; any argument equal to kAutostartArgument sets it, and null entries are skipped.
 */
#include "windows/launch.hpp"

#include "lib/app.hpp"

namespace tavro::windows {

Launch launch_from_arguments(std::span<const char* const> arguments) {
  Launch launch;
  for (const char* argument : arguments) {
    if (argument != nullptr && std::string_view(argument) == kAutostartArgument) {
      launch.autostart = true;
    }
  }
  return launch;
}

bool launched_by_autostart(app::App& app) {
  const Launch* launch = app.state<Launch>();
  return launch != nullptr && launch->autostart;
}

}  // namespace tavro::windows
