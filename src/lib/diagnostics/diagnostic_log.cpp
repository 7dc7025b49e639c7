/*
 * Writes single-line diagnostic entries: it chooses a folder, creates it with private permissions,
 * rotates the file when it grows too large and appends the line. write_log_entry picks the set
 * folder, else the fallback. write_log_entry_to formats first and then does the folder, rotation
 * and append steps under one process-wide mutex, so concurrent entries neither interleave nor race
 * the rotation. Each failing file operation ends in nullopt rather than an error.
 */
#include "lib/diagnostics/diagnostic_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "lib/build_info.hpp"
#include "tavro/common/app_folders.hpp"
#include "tavro/common/rfc3339.hpp"

namespace tavro::diagnostics {
namespace {

std::mutex& log_mutex() {
  static std::mutex mutex;
  return mutex;
}

struct LogDirSlot {
  std::mutex mutex;
  std::optional<std::filesystem::path> folder;
};

LogDirSlot& log_dir_slot() {
  static LogDirSlot slot;
  return slot;
}

// Creates the folder and its missing parents with mode 0700; an existing link in the path is
// followed only where it already existed (we never create links).
bool create_private_folders(const std::filesystem::path& folder) {
  // mkdir runs on every prefix of the path and ignores EEXIST, so existing parents pass. The final
  // stat follows links and confirms that the target is a directory.
  std::filesystem::path current;
  for (const auto& part : folder) {
    current /= part;
    if (::mkdir(current.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat info {};
  return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int open_log_file(const std::filesystem::path& path, int extra_flags) {
  int fd;
  do {
    // O_NOFOLLOW refuses a symbolic link as the file itself. Mode 0600 applies only when the file
    // is created, and an EINTR interruption retries.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | extra_flags, 0600);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // write may take fewer bytes than asked, so the loop advances past what was written and
    // retries.
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

std::string format_log_line(std::chrono::system_clock::time_point now, std::string_view kind,
                            std::string_view version, std::string_view details) {
  std::string line = format_rfc3339_utc(now);
  line += ' ';
  line += kind;
  line += " tavro=";
  line += version;
  line += " os=";
  line += build_info::kOs;
  line += " arch=";
  line += build_info::kArch;
  line += ' ';
  line += details;
  line += '\n';
  return line;
}

std::optional<std::string> write_log_entry_to(const LogTarget& target, std::string_view kind,
                                              std::string_view details) {
  // Formatting happens before the lock is taken, which keeps the locked section to file work.
  // target.now lets a caller fix the timestamp.
  const std::string line = format_log_line(
      target.now ? target.now() : std::chrono::system_clock::now(), kind, target.version, details);

  std::lock_guard lock(log_mutex());
  // An empty folder means neither a set folder nor a fallback was available.
  if (target.folder.empty() || !create_private_folders(target.folder)) return std::nullopt;
  const std::filesystem::path path = target.folder / "tavro.log";

  struct stat info {};
  // The file rotates when it is non-empty and the new line would push it past 262144 bytes. For
  // example, 262000 + 200 = 262200 triggers a rename to "tavro.log.1", replacing any older copy. A
  // line bigger than the limit still goes into an empty file. lstat measures a link itself, not
  // its target.
  if (::lstat(path.c_str(), &info) == 0 && info.st_size != 0 &&
      static_cast<std::uintmax_t>(info.st_size) + line.size() > kLogRotateBytes) {
    const std::filesystem::path older = target.folder / "tavro.log.1";
    if (::rename(path.c_str(), older.c_str()) != 0) {
      // When the rename fails, the file is truncated instead, so the size limit still holds.
      const int fd = open_log_file(path, O_TRUNC);
      if (fd >= 0) ::close(fd);
    }
  }

  const int fd = open_log_file(path, O_APPEND);
  if (fd < 0) return std::nullopt;
  const bool written = write_all(fd, line);
  // The close result is checked too, because a write error can first be reported by close.
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) return std::nullopt;
  return path.string();
}

std::optional<std::string> write_log_entry(std::string_view kind, std::string_view details) {
  LogTarget target;
  if (auto folder = log_dir()) {
    target.folder = *folder;
  } else if (auto fallback = fallback_log_dir()) {
    target.folder = *fallback;
  }
  target.version = build_info::kVersion;
  return write_log_entry_to(target, kind, details);
}

bool set_log_dir(std::filesystem::path folder) {
  auto& slot = log_dir_slot();
  std::lock_guard lock(slot.mutex);
  // Once a folder is set, later calls leave it alone and give false.
  if (slot.folder) return false;
  slot.folder = std::move(folder);
  return true;
}

std::optional<std::filesystem::path> log_dir() {
  auto& slot = log_dir_slot();
  std::lock_guard lock(slot.mutex);
  return slot.folder;
}

std::optional<std::filesystem::path> fallback_log_dir() {
  // The runtime folder is used only when its path is absolute, it is a directory owned by the
  // current user, and no group or other permission bits are set. Otherwise the user's cache folder
  // is used.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
    struct stat info {};
    if (::stat(runtime, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
        (info.st_mode & 0077) == 0) {
      return std::filesystem::path(runtime) / "com.tavro.desktop" / "logs";
    }
  }
  if (auto folders = app_folders()) return folders->cache / "logs";
  return std::nullopt;
}

}  // namespace tavro::diagnostics
