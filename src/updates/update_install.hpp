// Where updates are installed and how the running program hands over to a new version.
//
// Each version lives in its own folder of a per-user tree, <root>/versions/<version>, and the
// link <root>/current names the one to start. An install unpacks into a fresh folder beside
// the others, flushes it, renames it into place and then swaps `current` in one step (a new
// link renamed over the old one), so a crash at any point leaves either the old or the new
// version to start, never a mix. Older versions stay, so removing the new folder brings the
// old one back by pointing `current` at it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "tavro/common/result.hpp"
#include "updates/update_package.hpp"

namespace tavro::updates {

struct InstallLayout {
  std::filesystem::path root;  // $XDG_DATA_HOME/tavro, else ~/.local/share/tavro

  std::filesystem::path versions() const { return root / "versions"; }
  std::filesystem::path current() const { return root / "current"; }
  std::filesystem::path program() const { return current() / kPackageProgram; }
};

// From the environment; absent when neither XDG_DATA_HOME (absolute) nor HOME is usable.
std::optional<InstallLayout> install_layout_from_environment();

// Whether this program may replace itself: its executable must belong to the user running it.
// A system-wide install owned by another user (root) is updated by the system's packages.
bool may_update_executable(const std::filesystem::path& executable);

// Unpacks the package as `version` (a checked release version) and points `current` at it.
// UPDATE_INSTALL_FAILED on any failure; the previous `current` then stays as it was.
Result<std::filesystem::path> install_update(const InstallLayout& layout, std::string_view version,
                                             std::span<const std::uint8_t> package,
                                             const PackageLimits& limits = {},
                                             std::string* reason = nullptr);

// Replaces this process with the program at `program` (no arguments): every descriptor of
// ours is close-on-exec, so the single-instance socket is gone before the new program asks
// for it. Returns only when exec failed.
void exec_program(const std::filesystem::path& program);

}  // namespace tavro::updates
