// The page commands of the workspace draft. Both run as tasks; their store work runs on the
// blocking pool.
#pragma once

#include <string>

#include "lib/command.hpp"
#include "store/workspace_draft.hpp"

namespace tavro::store {

// No arguments: the stored draft as a JSON string, or null when none is stored.
// {since: revision}: {revision, patches: [{at, remove, insert}]} from that revision to the stored
// one, or {revision, text} when those are not known; null when none is stored.
app::CommandOutcome load_workspace(app::CommandCall& call);

// {data: text, expectedHash: text or null}, or {patch: {at, remove, insert}, expectedHash: text}
// to change the stored draft where `remove` UTF-16 code units from `at` on become `insert`.
// The revision now stored, as a JSON string; sends "tavro:workspace-updated" {"windowLabel"} to
// all windows after every save that wrote.
app::CommandOutcome save_workspace(app::CommandCall& call);

// Sends "tavro:workspace-updated" {"windowLabel": window_label} to all windows: what a write of
// the stored draft announces once it has landed.
AnnounceSave announce_workspace_saved(app::App& app, std::string window_label);

// Reads the stored draft ahead on the blocking pool (see read_draft_ahead), so that the
// workspace window's first load_workspace finds it read; nothing when the store cannot be
// reached.
void read_workspace_ahead(app::App& app);

}  // namespace tavro::store
