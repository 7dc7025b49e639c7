// The page commands that bring files from the user's disk into the workspace: the open dialog
// and files dropped onto a window. Both run as tasks; files, dialog and keychain work runs on
// the blocking pool.
#pragma once

#include <cstddef>

#include "lib/command.hpp"
#include "platform/dialogs.hpp"

namespace tavro::files {

inline constexpr std::size_t kImportFileCount = 12;

// The open dialog of pick_files in the native language.
platform::OpenFilesDialog import_dialog(bool english);

// No arguments. [ImportedFile...]; [] when the dialog is cancelled or nothing is chosen.
app::CommandOutcome pick_files(app::CommandCall& call);

// {paths: [text]} as reported by the drop; one ImportedFile per path, in order.
app::CommandOutcome read_dropped_files(app::CommandCall& call);

}  // namespace tavro::files
