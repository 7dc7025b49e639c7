// The page commands of the cloud task runner.
#pragma once

#include "lib/command.hpp"

namespace tavro::cloud {

// request, resumeAfter?, expectedOrigin? → null once the run is admitted and started; its
// output arrives as "tavro:task-event".
app::CommandOutcome start_task(app::CommandCall& call);

// requestId, taskId? → null when the service confirmed the cancel; the local run stops in any
// case.
app::CommandOutcome cancel_task(app::CommandCall& call);

}  // namespace tavro::cloud
