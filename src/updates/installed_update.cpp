#include "updates/installed_update.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <system_error>
#include <vector>

#include "tavro/common/update/release_manifest.hpp"

namespace tavro::updates {
namespace {

namespace fs = std::filesystem;

bool inside(const fs::path& path, const fs::path& folder) {
  const fs::path relative = path.lexically_relative(folder);
  return !relative.empty() && *relative.begin() != ".." && *relative.begin() != ".";
}

// Owned by this user and writable by no one else (a group write bit counts only for a group
// other than the user's own, as a umask of 002 leaves it); a link is never followed here.
bool ours(const fs::path& path, bool folder) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return false;
  const bool kind = folder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode);
  const bool group_may_write = (info.st_mode & S_IWGRP) != 0 && info.st_gid != ::getgid();
  return kind && info.st_uid == ::getuid() && (info.st_mode & S_IWOTH) == 0 && !group_may_write;
}

}  // namespace

fs::path login_program(const std::optional<InstallLayout>& layout, const fs::path& running) {
  if (!layout) return running;
  std::error_code error;
  const fs::path versions = fs::canonical(layout->versions(), error);
  if (error || !inside(running, versions)) return running;
  return layout->program();
}

std::optional<fs::path> newer_installed_program(const InstallLayout& layout,
                                                const fs::path& running,
                                                std::string_view running_version) {
  std::error_code error;
  const fs::path root = fs::canonical(layout.root, error);
  if (error) return std::nullopt;
  const fs::path version_folder = fs::canonical(layout.current(), error);
  if (error || version_folder.parent_path() != root / "versions") return std::nullopt;

  const auto installed = update::parse_release_version(version_folder.filename().string());
  const auto own = update::parse_release_version(running_version);
  if (!installed || !own || update::compare_release_versions(*installed, *own) <= 0) {
    return std::nullopt;
  }

  // Every level from the root to the program, none of them a link.
  fs::path level = root;
  if (!ours(level, true)) return std::nullopt;
  const fs::path inner = fs::path("versions") / version_folder.filename() / kPackageProgram;
  for (auto part = inner.begin(); part != inner.end(); ++part) {
    level /= *part;
    const bool last = std::next(part) == inner.end();
    if (!ours(level, !last)) return std::nullopt;
  }
  if (::access(level.c_str(), X_OK) != 0) return std::nullopt;
  if (fs::equivalent(level, running, error) || level == running) return std::nullopt;
  return level;
}

fs::path running_executable_path() {
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : self;
}

void exec_program_with(const fs::path& program, std::span<const char* const> arguments) {
  const std::string path = program.string();
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i] != nullptr) argv.push_back(const_cast<char*>(arguments[i]));
  }
  argv.push_back(nullptr);
  ::execv(path.c_str(), argv.data());
}

}  // namespace tavro::updates
