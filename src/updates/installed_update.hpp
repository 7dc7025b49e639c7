// Starting the installed update, whichever way Tavro was started.
//
// An install swaps <root>/current to the new version, but a login entry, a menu entry or a
// shell may still name an older program. Two things make every start reach the update: the
// login entry names the stable <root>/current/bin/tavro-desktop when this program lies in the
// install tree, and a program that finds a newer version in `current` hands over to it first.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "updates/update_install.hpp"

namespace tavro::updates {

// The program a login start should run: the stable `current` program when `running` (a
// resolved path) lies in the layout's versions, else `running` itself.
std::filesystem::path login_program(const std::optional<InstallLayout>& layout,
                                    const std::filesystem::path& running);

// The program in `current` when its version is newer than `running_version` and it is safe
// to start: a regular file that is not `running`, in a tree whose every level from the root
// down belongs to this user and is writable by no one else. Nothing otherwise, so a program
// never hands over to itself, to an older or equal version, or into a tree others can change.
std::optional<std::filesystem::path> newer_installed_program(const InstallLayout& layout,
                                                             const std::filesystem::path& running,
                                                             std::string_view running_version);

// The resolved path of this process's executable; empty when it cannot be read.
std::filesystem::path running_executable_path();

// Replaces this process with `program`, passing on the arguments after the first. Returns
// only when exec failed.
void exec_program_with(const std::filesystem::path& program,
                       std::span<const char* const> arguments);

}  // namespace tavro::updates
