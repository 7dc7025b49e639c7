// The application's small commands: what this native side can do, opening a web address or the
// log folder, launch at login, and the mascot state the workspace reports to the bar.
#pragma once

#include "lib/command.hpp"

namespace tavro::app::commands {

inline constexpr std::size_t kMaxExternalUrlBytes = 4096;

CommandOutcome native_capabilities(CommandCall& call);
CommandOutcome open_external(CommandCall& call);
CommandOutcome open_log_folder(CommandCall& call);
CommandOutcome set_autostart(CommandCall& call);
CommandOutcome report_avatar_state(CommandCall& call);

}  // namespace tavro::app::commands
