// Where the save dialog opens: the folder of the last save, else the student's documents
// folder, else the home folder, so that a file name typed alone never lands in whatever folder
// the program happened to be started from.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "lib/app.hpp"
#include "tavro/common/state_lock.hpp"

namespace tavro::files {

struct SaveFolderCandidates {
  std::optional<std::filesystem::path> last_save;
  std::optional<std::filesystem::path> documents;
  std::optional<std::filesystem::path> home;
};

// The first candidate in the order above that is an absolute path to an existing folder
// (`is_folder` says which are); nothing when none is, and the dialog keeps its own choice.
std::optional<std::filesystem::path> choose_save_folder(
    const SaveFolderCandidates& candidates,
    const std::function<bool(const std::filesystem::path&)>& is_folder);

// Managed state: the folder of the last file saved in this run.
struct SaveFolders {
  StateLock<std::optional<std::filesystem::path>> last;
};

// The folder for the next dialog, from the last save and the desktop's user folders.
std::optional<std::filesystem::path> save_dialog_folder(app::App& app);
// Remembers the folder of a file just written.
void remember_saved_file(app::App& app, const std::filesystem::path& written);

}  // namespace tavro::files
