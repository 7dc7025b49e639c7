#include "windows/unsaved_end.hpp"

#include <system_error>

#include "tavro/common/app_folders.hpp"
#include "tavro/common/atomic_file.hpp"

namespace tavro::windows {

std::filesystem::path unsaved_end_note(const std::filesystem::path& log_folder) {
  return log_folder / "unsaved-at-end";
}

bool mark_unsaved_end(const std::filesystem::path& log_folder) {
  std::error_code error;
  std::filesystem::create_directories(log_folder, error);
  return write_private_file_atomic(unsaved_end_note(log_folder), as_byte_view("1\n")).ok();
}

bool take_unsaved_end(const std::filesystem::path& log_folder) {
  std::error_code error;
  return std::filesystem::remove(unsaved_end_note(log_folder), error);
}

std::optional<std::filesystem::path> end_note_folder(app::App& app) {
  if (const AppFolders* folders = app.state<AppFolders>()) return folders->logs;
  if (auto folders = app_folders()) return folders->logs;
  return std::nullopt;
}

app::CommandOutcome take_unsaved_end(app::CommandCall& call) {
  auto folder = end_note_folder(call.app());
  return platform::Json(folder.has_value() && take_unsaved_end(*folder));
}

}  // namespace tavro::windows
