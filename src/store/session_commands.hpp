// The page commands of the cloud session store.
#pragma once

#include "lib/command.hpp"

namespace tavro::store {

// supabaseUrl? → the stored session text, or null.
app::CommandOutcome get_session(app::CommandCall& call);
// session?, supabaseUrl? → null; a null session signs out.
app::CommandOutcome set_session(app::CommandCall& call);

}  // namespace tavro::store
