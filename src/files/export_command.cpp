#include "files/export_command.hpp"

#include <utility>

#include "files/dialog_wait.hpp"
#include "files/file_errors.hpp"
#include "files/file_origin.hpp"
#include "files/file_paths.hpp"
#include "files/overwrite_guard.hpp"
#include "files/save_folder.hpp"
#include "lib/native_state.hpp"
#include "store/app_store.hpp"
#include "store/blocking_call.hpp"
#include "tavro/common/atomic_file.hpp"
#include "tavro/common/language.hpp"

namespace tavro::files {
namespace {

// The origin inside the token, checked under the current workspace key, which is never created
// here: a student who never imported has no key and so no valid token.
Result<FileOrigin> verify_origin(app::App& app, std::string_view token) {
  auto store = store::app_store(app);
  if (!store) return std::move(store).error();
  auto key = [&]() -> Result<SecretBytes> {
    auto held = native_state_error(store->lock);
    if (!held) return std::move(held).error();
    // Never a new key over a stored workspace sealed under one that is gone.
    return store_key(*held, store->access, /*allow_creation=*/false);
  }();
  if (!key) return std::move(key).error();
  return open_origin_token(token, *key);
}

}  // namespace

platform::SaveFileDialog export_dialog(std::string_view name, const ExportFormat& format,
                                       bool english) {
  platform::SaveFileDialog dialog;
  dialog.title = english ? "Save new result file" : "Neue Ergebnisdatei speichern";
  dialog.suggested_name = std::string(name);
  dialog.filters = {{std::string(format.label), {std::string(format.extension)}}};
  // GTK would label the buttons in the system's language, not the one the student chose.
  dialog.buttons = english ? platform::DialogButtons{"_Save", "_Cancel"}
                           : platform::DialogButtons{"_Speichern", "_Abbrechen"};
  return dialog;
}

Result<std::optional<std::string>> save_export_blocking(
    app::App& app, std::string_view name, const std::vector<std::uint8_t>& bytes,
    const ExportFormat& format, const std::optional<std::string>& expected_origin) {
  std::optional<FileOrigin> origin;
  if (expected_origin) {
    auto verified = verify_origin(app, *expected_origin);
    if (!verified) return std::move(verified).error();
    origin = std::move(*verified);
  }

  auto dialog = export_dialog(name, format, is_english());
  dialog.folder = save_dialog_folder(app);
  auto chosen = save_file_and_wait(app, dialog);
  if (!chosen) return std::move(chosen).error();
  if (!chosen->has_value()) return std::optional<std::string>();
  // The dialog gives an empty path for a place that is no local file.
  const std::filesystem::path target = std::move(**chosen);
  if (target.empty()) return file_io_error();

  if (origin) {
    auto is_imported_file = targets_imported_file(target, *origin);
    if (!is_imported_file) return std::move(is_imported_file).error();
    if (*is_imported_file) {
      if (auto unchanged = check_unchanged_since_import(target, *origin); !unchanged) {
        return std::move(unchanged).error();
      }
    }
  }

  if (auto written = write_private_file_atomic(target, bytes); !written) {
    return std::move(written).error();
  }
  remember_saved_file(app, target);
  return std::optional<std::string>(utf8_lossy(target.native()));
}

app::CommandOutcome save_export(app::CommandCall& call) {
  auto name = call.args().required<std::string>("name");
  if (!name) return std::move(name).rejection();
  auto bytes = call.args().required("bytes", read_export_bytes);
  if (!bytes) return std::move(bytes).rejection();
  auto expected_origin = call.args().optional<std::string>("expectedOrigin");
  if (!expected_origin) return std::move(expected_origin).rejection();

  auto format = check_export_name(*name);
  if (!format) return std::move(format).error();
  if (bytes->empty() || bytes->size() > kExportSizeLimit) return export_size_error();

  app::App& app = call.app();
  auto saved = store::run_blocking_call(
      app, [&]() { return save_export_blocking(app, *name, *bytes, *format, *expected_origin); });
  if (!saved) return std::move(saved).error();
  if (!saved->has_value()) return platform::Json(nullptr);
  return platform::Json(std::move(**saved));
}

}  // namespace tavro::files
