// Unpacking a downloaded update package: a gzip-compressed tar of the install tree, read from
// memory. Only regular files and folders are taken; absolute paths, "." or ".." components,
// links of any kind, devices and anything else are refused, and so are too many entries or too
// many unpacked bytes. Everything lands in a fresh folder that the caller owns; on any refusal
// the folder is removed again, so nothing half-unpacked stays behind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "tavro/common/result.hpp"

namespace tavro::updates {

struct PackageLimits {
  std::size_t max_entries = 20'000;
  std::uint64_t max_unpacked_bytes = 1024ull * 1024 * 1024;
  std::size_t max_path_bytes = 1024;
};

// The file that must exist in every install tree.
inline constexpr std::string_view kPackageProgram = "bin/tavro-desktop";

// Unpacks into `target`, which must not exist yet (it is created with mode 0755). All headers
// are read and judged before anything is written; the new tree is flushed to disk once before
// this returns. UPDATE_INSTALL_FAILED with a German text
// for the user; the reason in English goes to `reason` when given.
Status unpack_update_package(std::span<const std::uint8_t> package,
                             const std::filesystem::path& target, const PackageLimits& limits = {},
                             std::string* reason = nullptr);

// Flushes a folder's entries to disk.
bool flush_folder(const std::filesystem::path& folder);

// The path of an entry as it will be written, or empty when the path is refused.
std::string normalise_package_path(std::string_view path, std::size_t max_bytes);

}  // namespace tavro::updates
