// Starting the installed update, whichever way Tavro was started.
//
// An install swaps <root>/current to the new version, but a login entry, a menu entry or a
// shell may still name an older program. Two things make every start reach the update: the
// login entry names the stable <root>/current/bin/tavro-desktop when this program lies in the
// install tree, and a program that finds a newer version in `current` hands over to it first.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "updates/update_install.hpp"

namespace tavro::updates {

// The program a login start should run: the stable `current` program when `running` (a
// resolved path) lies in the layout's versions, else `running` itself.
std::filesystem::path login_program(const std::optional<InstallLayout>& layout,
                                    const std::filesystem::path& running);

// Whether a group is used by this user alone: no other account has it as its primary group
// or lists it among its groups. Read from the system's account database.
bool group_only_mine(gid_t group);

// What a hand-over trusts, replaceable in tests.
struct TreeTrust {
  uid_t user = ::getuid();
  std::function<bool(gid_t)> group_only_mine = updates::group_only_mine;
};

// Why `path` (the `stat` of it and its access ACL as the system.posix_acl_access attribute
// holds it, empty when it has none) lets someone other than `trust.user` change it; nothing
// when only the user can. A group write bit counts unless the group is the user's alone; so
// does any ACL entry granting write to another user, or to a group not the user's alone, as far
// as the ACL's mask lets it through. An ACL that cannot be read counts as granting write.
std::optional<std::string> writable_by_others(const struct stat& info, std::string_view acl,
                                              const TreeTrust& trust);

// The program in `current` when its version is newer than `running_version` and it is safe
// to start: a regular file that is not `running`, in a tree whose every level from the root
// down belongs to this user and is writable by no one else (writable_by_others). Nothing
// otherwise, so a program never hands over to itself, to an older or equal version, or into a
// tree others can change. When a newer version was refused for the tree, `why` says so.
std::optional<std::filesystem::path> newer_installed_program(const InstallLayout& layout,
                                                             const std::filesystem::path& running,
                                                             std::string_view running_version,
                                                             std::string* why = nullptr,
                                                             const TreeTrust& trust = TreeTrust{});

// The resolved path of this process's executable; empty when it cannot be read.
std::filesystem::path running_executable_path();

// Replaces this process with `program`, passing on the arguments after the first. Returns
// only when exec failed.
void exec_program_with(const std::filesystem::path& program,
                       std::span<const char* const> arguments);

}  // namespace tavro::updates
