// The page commands of the AI provider client: keys and status (at once on the main thread),
// starting and cancelling model turns, and the provider test.
#pragma once

#include "lib/command.hpp"

namespace tavro::local_ai {

// No arguments; never fails. The status record.
app::CommandOutcome ai_status(app::CommandCall& call);
// provider?, key? → the status record, also sent as "tavro:ai-status" to every window.
app::CommandOutcome set_ai_key(app::CommandCall& call);
// Checks, reads the key, registers the turn and starts it; replies null at once.
app::CommandOutcome start_local_ai(app::CommandCall& call);
// requestId → null; only sets the turn's cancel flag.
app::CommandOutcome cancel_local_ai(app::CommandCall& call);
// provider → {"models": [...]}.
app::CommandOutcome test_ai_provider(app::CommandCall& call);

}  // namespace tavro::local_ai
