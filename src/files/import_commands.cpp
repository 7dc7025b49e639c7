#include "files/import_commands.hpp"

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "files/context_file.hpp"
#include "files/dialog_wait.hpp"
#include "files/drop_grants.hpp"
#include "files/file_errors.hpp"
#include "files/file_paths.hpp"
#include "lib/native_state.hpp"
#include "store/app_store.hpp"
#include "store/blocking_call.hpp"
#include "tavro/common/language.hpp"

namespace tavro::files {
namespace {

// Reads every path in order with a workspace key made when missing; the first failure ends
// the whole import and nothing read before it is kept.
Result<std::vector<ImportedFile>> read_with_workspace_key(app::App& app,
                                                          const std::vector<std::string>& paths) {
  auto store = store::app_store(app);
  if (!store) return std::move(store).error();
  auto key = [&]() -> Result<SecretBytes> {
    auto held = native_state_error(store->lock);
    if (!held) return std::move(held).error();
    // Never a new key over a stored workspace sealed under one that is gone.
    return store_key(*held, store->access, /*allow_creation=*/true);
  }();
  if (!key) return std::move(key).error();

  const bool english = is_english();
  std::vector<ImportedFile> files;
  files.reserve(paths.size());
  for (const auto& path : paths) {
    auto file = read_context_file(path, *key, english);
    if (!file) return std::move(file).error();
    files.push_back(std::move(*file));
  }
  return files;
}

Result<platform::Json> reply_of(Result<std::vector<ImportedFile>> files) {
  if (!files) return std::move(files).error();
  return write_imported_files(*files);
}

}  // namespace

platform::OpenFilesDialog import_dialog(bool english) {
  platform::OpenFilesDialog dialog;
  dialog.title = english ? "Choose context for Tavro" : "Kontext für Tavro auswählen";
  dialog.multiple = true;
  // GTK would label the buttons in the system's language, not the one the student chose.
  dialog.buttons = english ? platform::DialogButtons{"_Open", "_Cancel"}
                           : platform::DialogButtons{"_Öffnen", "_Abbrechen"};
  dialog.filters = {
      {english ? "Documents and images" : "Dokumente und Bilder",
       {"pdf", "docx", "xlsx", "csv", "txt", "md", "png", "jpg", "jpeg", "webp"}},
      {english ? "Documents" : "Dokumente", {"pdf", "docx", "xlsx", "csv", "txt", "md"}},
      {english ? "Images" : "Bilder", {"png", "jpg", "jpeg", "webp"}},
  };
  return dialog;
}

app::CommandOutcome pick_files(app::CommandCall& call) {
  app::App& app = call.app();
  return app::outcome_of(store::run_blocking_call(app, [&app]() -> Result<platform::Json> {
    auto chosen = pick_files_and_wait(app, import_dialog(is_english()));
    if (!chosen) return std::move(chosen).error();
    if (chosen->size() > kImportFileCount) return file_count_error();
    if (chosen->empty()) return platform::Json::array();

    // The dialog gives an empty path for an entry that is no local file; reading it fails
    // with FILE_IO at its place in the order.
    std::vector<std::string> paths;
    paths.reserve(chosen->size());
    for (const auto& entry : *chosen) paths.push_back(entry.native());
    return reply_of(read_with_workspace_key(app, paths));
  }));
}

app::CommandOutcome read_dropped_files(app::CommandCall& call) {
  auto paths = call.args().required<std::vector<std::string>>("paths");
  if (!paths) return std::move(paths).rejection();
  if (paths->empty() || paths->size() > kImportFileCount) return drop_file_count_error();

  std::vector<std::string> canonical;
  canonical.reserve(paths->size());
  for (const auto& path : *paths) {
    int error = 0;
    auto resolved = canonical_path(path, &error);
    if (!resolved) return unresolved_file_error(display_name(path, is_english()), error);
    canonical.push_back(std::move(*resolved));
  }

  app::App& app = call.app();
  auto* native = app.state<app::NativeState>();
  if (native == nullptr) return native_state_error_record();
  {
    auto grants = native_state_error(native->drop_grants);
    if (!grants) return std::move(grants).error();
    if (auto taken = take_drop_grants(**grants, canonical, std::chrono::steady_clock::now());
        !taken) {
      return std::move(taken).error();
    }
  }

  return app::outcome_of(store::run_blocking_call(
      app, [&app, &canonical] { return reply_of(read_with_workspace_key(app, canonical)); }));
}

}  // namespace tavro::files
