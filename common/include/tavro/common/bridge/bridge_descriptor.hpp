// The descriptor file through which the host finds the running application's port.
#pragma once

#include <filesystem>

#include "tavro/common/app_folders.hpp"
#include "tavro/common/bridge/bridge_protocol.hpp"
#include "tavro/common/result.hpp"

namespace tavro::bridge {

std::filesystem::path descriptor_path(const AppFolders& folders);

// Reads at most 1,025 bytes of the file, so a huge file costs nothing. APP_NOT_RUNNING when
// the file cannot be read at all (missing, not a regular file, no access);
// BROWSER_CAPTURE_INVALID when it is longer than 1,024 bytes, not a strict descriptor, of
// another version, or names port 0.
Result<Descriptor> load_descriptor_file(const std::filesystem::path& path);

}  // namespace tavro::bridge
