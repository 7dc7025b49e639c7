/*
 * Installs a verified package into a per-user tree and swaps the start link to it. The tree lives
 * under XDG_DATA_HOME or ~/.local/share. install_update unpacks into a hidden incoming folder,
 * moves any earlier folder of the same version aside, and renames the new one to
 * versions/<version>. It then makes a fresh relative link and renames it over current, so the
 * switch is a single rename. The returned program path is what runs next.
 */
#include "updates/update_install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "tavro/common/uuid.hpp"
#include "updates/update_errors.hpp"

namespace tavro::updates {

namespace {

namespace fs = std::filesystem;

// Makes unique hidden names for temporary entries, using the process id when no uuid can be made.
std::string fresh_name(std::string_view prefix) {
  const auto id = new_uuid_v4_text();
  return std::string(prefix) + (id ? *id : std::to_string(::getpid()));
}

}  // namespace

std::optional<InstallLayout> install_layout_from_environment() {
  // Only absolute values are used; an empty or relative value is skipped, so XDG_DATA_HOME=data
  // falls through to HOME.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') {
    return InstallLayout{fs::path(data) / "tavro"};
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    return InstallLayout{fs::path(home) / ".local" / "share" / "tavro"};
  }
  return std::nullopt;
}

// stat follows links, so a linked executable is judged by its target.
bool may_update_executable(const fs::path& executable) {
  struct stat info {};
  return ::stat(executable.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         info.st_uid == ::getuid();
}

Result<fs::path> install_update(const InstallLayout& layout, std::string_view version,
                                std::span<const std::uint8_t> package, const PackageLimits& limits,
                                std::string* reason) {
  const auto fail = [reason](std::string why) -> Result<fs::path> {
    if (reason != nullptr) *reason = std::move(why);
    return errors::install_failed();
  };
  // The version becomes a single path part, so an empty one, one with a slash, or one with a
  // leading dot (which also rules out . and ..) is refused before anything is written.
  if (version.empty() || version.find('/') != std::string_view::npos || version.front() == '.') {
    return fail("the version is not a folder name");
  }
  std::error_code error;
  fs::create_directories(layout.versions(), error);
  if (error) return fail("the versions folder could not be made");
  ::chmod(layout.root.c_str(), 0700);

  // Unpacking into a hidden folder first means a failed unpack never leaves a half-filled folder
  // under the version's name.
  const fs::path incoming = layout.versions() / fresh_name(".incoming-");
  if (Status unpacked = unpack_update_package(package, incoming, limits, reason); !unpacked) {
    return std::move(unpacked).error();
  }
  const fs::path destination = layout.versions() / std::string(version);
  // A folder of this version from an earlier attempt is moved aside, not merged into.
  if (fs::exists(fs::symlink_status(destination, error))) {
    const fs::path aside = layout.versions() / fresh_name(".replaced-");
    if (::rename(destination.c_str(), aside.c_str()) != 0) {
      fs::remove_all(incoming, error);
      return fail("an earlier folder of this version is in the way");
    }
    fs::remove_all(aside, error);
  }
  // flush_folder must succeed after the rename, before the start link is pointed at the new
  // folder.
  if (::rename(incoming.c_str(), destination.c_str()) != 0 || !flush_folder(layout.versions())) {
    fs::remove_all(incoming, error);
    return fail("the new version could not be moved into place");
  }

  // A new link under a fresh name, renamed over current, replaces the old link in one step, so
  // current is never missing. The link target is relative to the root.
  const fs::path next_link = layout.root / fresh_name(".current-");
  const fs::path relative = fs::path("versions") / std::string(version);
  if (::symlink(relative.c_str(), next_link.c_str()) != 0) {
    return fail("the new start link could not be made");
  }
  if (::rename(next_link.c_str(), layout.current().c_str()) != 0) {
    ::unlink(next_link.c_str());
    return fail("the start link could not be swapped");
  }
  if (!flush_folder(layout.root)) return fail("the install tree could not be flushed");
  return layout.program();
}

// Runs the program with only its own path in argv. It returns only when execv fails.
void exec_program(const fs::path& program) {
  const std::string path = program.string();
  char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
  ::execv(path.c_str(), argv);
}

}  // namespace tavro::updates
