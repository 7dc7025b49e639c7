// The application's folders under the user's home folder, the same for both programs.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace tavro {

inline constexpr std::string_view kAppIdentifier = "com.tavro.desktop";

struct AppFolders {
  std::filesystem::path data;   // ~/.local/share/com.tavro.desktop
  std::filesystem::path cache;  // ~/.cache/com.tavro.desktop
  std::filesystem::path logs;   // ~/.local/state/com.tavro.desktop/logs
};

// Nothing when `home` is missing, empty or not an absolute path: the folders would otherwise
// land at the root or wherever the process happens to run.
std::optional<AppFolders> app_folders_for_home(std::optional<std::string_view> home);

// From the HOME variable only, read at each call.
std::optional<AppFolders> app_folders();

}  // namespace tavro
