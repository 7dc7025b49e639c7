// The workspace window's way on from a stored draft that cannot be used: keep the file aside and
// start afresh, take the last good draft kept before the newest save, or read a backup the
// student made ("tavro-daten.json" / "tavro-data.json") to put in its place; and from a copy
// another program put back: keep the student's version with that copy set aside. All run as
// tasks; their file work runs on the blocking pool.
#pragma once

#include "lib/command.hpp"

namespace tavro::store {

// {expectedHash: text or null}: moves the unusable stored draft aside (see set_aside_draft; the
// hash names a draft that opens but that the page could not take). The path where it is kept, as
// a JSON string, or null when none is stored; sends "tavro:workspace-updated" {"windowLabel"} to
// all windows after the move.
app::CommandOutcome set_aside_workspace(app::CommandCall& call);

// {data, atEnd?}: the student's version becomes the stored draft whatever is stored now (a copy
// another program put back), which is moved aside first (see replace_draft). Replies
// {"revision", "keptAside": path or null}; sends "tavro:workspace-updated". With atEnd true (the
// program is ending and the page keeps the student's version for them) the path is also left
// for the next start to tell.
app::CommandOutcome replace_workspace(app::CommandCall& call);

// No arguments: the last good workspace text kept before the newest save, or null when none is
// kept; failures as load_workspace's.
app::CommandOutcome read_previous_workspace(app::CommandCall& call);

// No arguments: asks for a backup file in an open dialog and replies its text, or null when the
// student cancelled. A file over 64 MB or not one JSON value is WORKSPACE_INVALID; one that cannot
// be read is FILE_IO. Nothing is stored: the page checks the text and saves it.
app::CommandOutcome read_workspace_backup(app::CommandCall& call);

}  // namespace tavro::store
