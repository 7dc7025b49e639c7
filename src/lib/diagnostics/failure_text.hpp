// The texts of the two failure dialogs (crash and start-up), in German and English.
#pragma once

#include <optional>
#include <string>

namespace tavro::diagnostics {

// Headline, blank line, restart line, blank line, log note (with the log path when written).
std::string failure_dialog_text(bool crash, bool english, const std::optional<std::string>& log_path);

inline constexpr const char* kDialogTitle = "Tavro";

}  // namespace tavro::diagnostics
