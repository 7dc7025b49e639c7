/*
 * Picks the folder a save dialog opens in. save_dialog_folder gathers candidates from the
 * SaveFolders state and the platform's user folders, then choose_save_folder takes the first one
 * that passes. remember_saved_file stores the parent of each written file in the same SaveFolders
 * state, which the next dialog reads.
 */
#include "files/save_folder.hpp"

#include <system_error>

#include "platform/user_folders.hpp"

namespace tavro::files {

std::optional<std::filesystem::path> choose_save_folder(
    const SaveFolderCandidates& candidates,
    const std::function<bool(const std::filesystem::path&)>& is_folder) {
  // Order is last save, documents, home; an empty or relative candidate is skipped.
  for (const auto* candidate : {&candidates.last_save, &candidates.documents, &candidates.home}) {
    if (*candidate && candidate->value().is_absolute() && is_folder(**candidate)) {
      return *candidate;
    }
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> save_dialog_folder(app::App& app) {
  SaveFolderCandidates candidates;
  if (auto* folders = app.state<SaveFolders>()) {
    if (auto last = folders->last.lock()) candidates.last_save = **last;
  }
  if (const auto* user = app.state<platform::UserFolders>()) {
    candidates.documents = user->documents();
    candidates.home = user->home();
  }
  return choose_save_folder(candidates, [](const std::filesystem::path& path) {
    std::error_code error;
    // The error_code overload makes a failing check count as "not a folder" instead of throwing.
    return std::filesystem::is_directory(path, error);
  });
}

void remember_saved_file(app::App& app, const std::filesystem::path& written) {
  auto* folders = app.state<SaveFolders>();
  // A bare file name with no parent keeps the previously remembered folder.
  if (folders == nullptr || !written.has_parent_path()) return;
  if (auto last = folders->last.lock()) **last = written.parent_path();
}

}  // namespace tavro::files
