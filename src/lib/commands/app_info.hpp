// app_info: the version and platform facts of this program, for the workspace's about view.
#pragma once

#include "lib/command.hpp"

namespace tavro::app::commands {

// No arguments; cannot fail. {"version","os","arch","locale","autostarted"} in this order.
CommandOutcome app_info(CommandCall& call);

}  // namespace tavro::app::commands
