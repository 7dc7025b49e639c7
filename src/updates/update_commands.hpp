// updater_status, updater_check and updater_install: the workspace's view of self-update.
#pragma once

#include "lib/command.hpp"

namespace tavro::updates {

app::CommandOutcome updater_status(app::CommandCall& call);
app::CommandOutcome updater_check(app::CommandCall& call);
app::CommandOutcome updater_install(app::CommandCall& call);

}  // namespace tavro::updates
