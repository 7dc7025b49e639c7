/*
 * Commands for the workspace page's recovery actions: moving an unusable stored draft aside,
 * replacing the stored draft with the student's text, reading the draft kept before the newest
 * save, and reading a backup file the student picks. Each command checks its arguments before any
 * store work, then does that work inside run_blocking_call and turns the result into a JSON reply.
 * The store commands open the store through app_store and, where they write, tell the window's
 * peers through announce_workspace_saved. Nothing stored or nothing chosen replies null.
 */
#include "store/workspace_recovery.hpp"

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "files/dialog_wait.hpp"
#include "store/app_store.hpp"
#include "store/blocking_call.hpp"
#include "store/workspace_commands.hpp"
#include "store/workspace_draft.hpp"
#include "tavro/common/language.hpp"
#include "tavro/common/storage_errors.hpp"
#include "windows/unsaved_end.hpp"

namespace tavro::store {
namespace {

// The dialog's words follow the program's language (English, German otherwise); it allows one file
// and offers only .json files.
platform::OpenFilesDialog backup_dialog(bool english) {
  platform::OpenFilesDialog dialog;
  dialog.title = english ? "Restore a Tavro backup" : "Tavro-Sicherung wiederherstellen";
  dialog.multiple = false;
  dialog.buttons = english ? platform::DialogButtons{"_Open", "_Cancel"}
                           : platform::DialogButtons{"_Öffnen", "_Abbrechen"};
  dialog.filters = {{english ? "Tavro backups" : "Tavro-Sicherungen", {"json"}}};
  return dialog;
}

// The backup's text, bounded before it is read.
Result<std::string> read_backup(const std::filesystem::path& path) {
  struct stat status {};
  // stat follows symbolic links, so a link to a regular file passes; an empty path, a failed stat
  // or anything other than a regular file is FILE_IO.
  if (path.empty() || ::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return file_io_error();
  }
  // The size is checked before reading, so a file over kDraftLimit is never loaded into memory.
  if (static_cast<std::uint64_t>(status.st_size) > kDraftLimit) return workspace_invalid_error();
  std::ifstream in(path, std::ios::binary);
  if (!in) return file_io_error();
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return file_io_error();
  // A backup must pass the same draft checks as a save, so text the page could not save is refused
  // here as WORKSPACE_INVALID.
  if (auto checked = check_draft(text); !checked) return std::move(checked).error();
  return text;
}

}  // namespace

app::CommandOutcome set_aside_workspace(app::CommandCall& call) {
  auto expected_hash = call.args().optional<std::string>("expectedHash");
  // A missing expectedHash gives nothing, so only a draft that does not open is moved aside; a
  // value of the wrong type rejects the call.
  if (!expected_hash) return std::move(expected_hash).rejection();
  app::App& app = call.app();
  const std::string window_label = call.window_label();
  const std::optional<std::string>& expected = *expected_hash;
  return app::outcome_of(run_blocking_call(app, [&]() -> Result<platform::Json> {
    auto store = app_store(app);
    if (!store) return std::move(store).error();
    const AnnounceSave announce = announce_workspace_saved(app, window_label);
    auto kept = set_aside_draft(store->lock, store->access, expected, announce);
    if (!kept) return std::move(kept).error();
    // No draft stored replies null, not a path.
    if (!kept->has_value()) return platform::Json(nullptr);
    return platform::Json((*kept)->string());
  }));
}

app::CommandOutcome replace_workspace(app::CommandCall& call) {
  auto data = call.args().required<std::string>("data");
  if (!data) return std::move(data).rejection();
  auto at_end = call.args().optional<bool>("atEnd");
  if (!at_end) return std::move(at_end).rejection();
  // Invalid text fails here, before the store is opened or the keychain touched.
  if (auto checked = check_draft(*data); !checked) return std::move(checked).error();
  app::App& app = call.app();
  const std::string window_label = call.window_label();
  // Without atEnd the replacement counts as made while the program runs, and no note is left for
  // the next start.
  const bool ending = at_end->value_or(false);
  return app::outcome_of(run_blocking_call(app, [&]() -> Result<platform::Json> {
    auto store = app_store(app);
    if (!store) return std::move(store).error();
    const AnnounceSave announce = announce_workspace_saved(app, window_label);
    auto replaced = replace_draft(store->lock, store->access, *data, announce);
    if (!replaced) return std::move(replaced).error();
    platform::Json reply = platform::Json::object();
    reply["revision"] = replaced->revision;
    reply["keptAside"] =
        replaced->kept ? platform::Json(replaced->kept->string()) : platform::Json(nullptr);
    // Chosen for the student as the program ended: the next start says where the other is.
    if (ending && replaced->kept) {
      // The note is written only when its folder is known, and its failure is ignored: the draft
      // is already replaced, so the reply still carries the new revision.
      if (auto folder = windows::end_note_folder(app)) {
        (void)windows::mark_kept_aside_at_end(*folder, *replaced->kept);
      }
    }
    return reply;
  }));
}

app::CommandOutcome read_previous_workspace(app::CommandCall& call) {
  app::App& app = call.app();
  return app::outcome_of(run_blocking_call(app, [&app]() -> Result<platform::Json> {
    auto store = app_store(app);
    if (!store) return std::move(store).error();
    auto text = read_previous_draft(store->lock, store->access);
    if (!text) return std::move(text).error();
    if (!text->has_value()) return platform::Json(nullptr);
    return platform::Json(std::move(**text));
  }));
}

app::CommandOutcome read_workspace_backup(app::CommandCall& call) {
  app::App& app = call.app();
  return app::outcome_of(run_blocking_call(app, [&app]() -> Result<platform::Json> {
    auto chosen = files::pick_files_and_wait(app, backup_dialog(is_english()));
    if (!chosen) return std::move(chosen).error();
    // No file chosen replies null rather than an error.
    if (chosen->empty()) return platform::Json(nullptr);
    // The dialog allows one file, so only the first path is read.
    auto text = read_backup(chosen->front());
    if (!text) return std::move(text).error();
    return platform::Json(std::move(*text));
  }));
}

}  // namespace tavro::store
