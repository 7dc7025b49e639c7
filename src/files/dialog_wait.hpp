// Dialogs asked for from the blocking pool: the dialog is opened on the main thread and the
// pool thread waits for the student's answer, so the event loop never blocks.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "lib/app.hpp"
#include "platform/dialogs.hpp"
#include "tavro/common/result.hpp"

namespace tavro::files {

// The chosen files (empty when cancelled). NATIVE_STATE when no dialogs are registered, when
// called on the main thread (the answer could never arrive) or when the dialog went away
// without an answer.
Result<std::vector<std::filesystem::path>> pick_files_and_wait(
    app::App& app, const platform::OpenFilesDialog& dialog);

// The chosen target, nothing when cancelled; failures as above.
Result<std::optional<std::filesystem::path>> save_file_and_wait(
    app::App& app, const platform::SaveFileDialog& dialog);

}  // namespace tavro::files
