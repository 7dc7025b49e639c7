// save_export: a finished result written where the student chooses in the save dialog. When
// the result came from an imported file, its origin token is checked before the dialog opens,
// and the imported file itself is overwritten only while it is unchanged since the import.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/export_request.hpp"
#include "lib/app.hpp"
#include "lib/command.hpp"
#include "platform/dialogs.hpp"

namespace tavro::files {

// The save dialog for a result named `name` in `format`, in the native language.
platform::SaveFileDialog export_dialog(std::string_view name, const ExportFormat& format,
                                       bool english);

// The blocking part: token check, dialog, guard and write. The written path as text, or
// nothing when the dialog was cancelled.
Result<std::optional<std::string>> save_export_blocking(
    app::App& app, std::string_view name, const std::vector<std::uint8_t>& bytes,
    const ExportFormat& format, const std::optional<std::string>& expected_origin);

// {name: text, bytes: base64 text or [0..255], expectedOrigin: text or null}. The full path
// written, or null when cancelled.
app::CommandOutcome save_export(app::CommandCall& call);

}  // namespace tavro::files
