// The overwrite guard of an export made from an imported file: the file it came from may be
// replaced only while it is still byte for byte what was imported.
#pragma once

#include <filesystem>

#include "files/file_origin.hpp"
#include "tavro/common/result.hpp"

namespace tavro::files {

// Whether the chosen target is the imported file: the target resolved canonically (or through
// its folder when it does not exist) against the origin's canonical path. FILE_IO when the
// target cannot be resolved.
Result<bool> targets_imported_file(const std::filesystem::path& target, const FileOrigin& origin);

// The file at `target` must be a regular file of exactly the imported length whose SHA-256
// matches; it is read in 64 KiB pieces and never more than 25 MiB + 1 byte. SOURCE_CONFLICT
// for every difference or failure (missing, unreadable, another type, size or digest).
Status check_unchanged_since_import(const std::filesystem::path& target, const FileOrigin& origin);

}  // namespace tavro::files
