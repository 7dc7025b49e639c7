/*
 * Derives the data, cache and log folders from a home directory, refusing an absent, empty or
 * relative home; app_folders reads HOME from the environment and passes it on.
 */
#include "tavro/common/app_folders.hpp"

#include <cstdlib>

namespace tavro {

std::optional<AppFolders> app_folders_for_home(std::optional<std::string_view> home) {
  if (!home || home->empty()) return std::nullopt;
  const std::filesystem::path root(*home);
  // A relative home would make every folder depend on the working directory, so it gives nothing.
  if (!root.is_absolute()) return std::nullopt;
  const std::filesystem::path id(kAppIdentifier);
  return AppFolders{
      .data = root / ".local" / "share" / id,
      .cache = root / ".cache" / id,
      .logs = root / ".local" / "state" / id / "logs",
  };
}

std::optional<AppFolders> app_folders() {
  const char* home = std::getenv("HOME");
  if (home == nullptr) return std::nullopt;
  return app_folders_for_home(std::string_view(home));
}

}  // namespace tavro
