/*
 * Writes private files so the target name holds either the old content or all of the new content.
 * The bytes go to a randomly named temporary file in the target's folder, which is flushed, closed
 * and renamed over the target; the folder is then flushed so the rename reaches the device too.
 * Until the rename succeeds, a TemporaryPath unlinks the temporary file on every early return, and
 * Descriptor closes file descriptors on every path. An optional fault callback is asked before
 * each step and can make that step fail. Temporary files left by interrupted writes are found by
 * their exact name pattern and removed.
 */
#include "tavro/common/atomic_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "tavro/common/storage_errors.hpp"
#include "tavro/common/uuid.hpp"

namespace tavro {
namespace {

using detail::AtomicWriteFault;
using detail::AtomicWriteStep;

constexpr std::string_view kTemporaryPrefix = ".tavro-";
constexpr std::string_view kTemporarySuffix = ".tmp";

// ".tavro-" + a UUID in its hyphenated lower-case form + ".tmp", as write_atomic names them.
bool is_temporary_name(std::string_view name) {
  // The name is 7 + 36 + 4 = 47 characters, with hyphens at 8, 13, 18 and 23 of the UUID part and
  // lower-case hex digits everywhere else, so an upper-case or otherwise different name is never
  // removed.
  constexpr std::size_t kUuidLength = 36;
  if (name.size() != kTemporaryPrefix.size() + kUuidLength + kTemporarySuffix.size() ||
      !name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporarySuffix)) {
    return false;
  }
  const std::string_view uuid = name.substr(kTemporaryPrefix.size(), kUuidLength);
  for (std::size_t i = 0; i < uuid.size(); ++i) {
    const char c = uuid[i];
    const bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    if (hyphen_place ? c != '-' : !hex) return false;
  }
  return true;
}

struct DirectoryCloser {
  void operator()(DIR* directory) const { ::closedir(directory); }
};

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now; Linux releases the descriptor even when close reports an error.
  bool close_checked() { return ::close(std::exchange(fd_, -1)) == 0; }
  // Closes without checking the result, for early returns whose error is already being reported.
  void reset() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }

 private:
  int fd_;
};

// Removes the temporary file unless it was renamed into place.
class TemporaryPath {
 public:
  explicit TemporaryPath(std::filesystem::path path) : path_(std::move(path)) {}
  TemporaryPath(const TemporaryPath&) = delete;
  TemporaryPath& operator=(const TemporaryPath&) = delete;
  // It is armed only once open has created the file, so a name that already existed (O_EXCL
  // failing) is never unlinked.
  ~TemporaryPath() {
    if (armed_) ::unlink(path_.c_str());
  }
  const std::filesystem::path& path() const { return path_; }
  void arm() { armed_ = true; }
  void disarm() { armed_ = false; }

 private:
  std::filesystem::path path_;
  bool armed_ = false;
};

bool injected(const AtomicWriteFault& fault, AtomicWriteStep step) { return fault && fault(step); }

bool flush_to_device(int fd) {
  // Linux's fsync waits for the device cache as the full-flush request does elsewhere.
  int result;
  // Retries while a signal interrupts fsync; any other failure gives false.
  do {
    result = ::fsync(fd);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

// The producer of bytes already at hand.
ContentProducer all_of(ByteView bytes) {
  return [bytes](const ByteSink& sink) { return sink(bytes); };
}

bool write_all(int fd, ByteView bytes, const AtomicWriteFault& fault) {
  while (!bytes.empty()) {
    // Asked before every write call, so an injected fault can end the loop after part of the bytes
    // is already written.
    if (injected(fault, AtomicWriteStep::kWrite)) return false;
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A short write leaves the rest for the next round: of 10 bytes with 4 written, 6 remain.
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

Status write_atomic(const std::filesystem::path& target, const ContentProducer& produce,
                    const AtomicWriteFault& fault, mode_t mode) {
  const std::filesystem::path folder = target.parent_path();
  // A bare file name has an empty parent and a path ending in a separator has no file name; both
  // are refused.
  if (folder.empty() || !target.has_filename()) return file_io_error();

  if (injected(fault, AtomicWriteStep::kCreateFolders)) return file_io_error();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return file_io_error();

  // A new random name for each write keeps concurrent writers off each other's temporary files;
  // without randomness nothing is written.
  const auto name = new_uuid_v4_text();
  if (!name) return file_io_error();
  TemporaryPath temporary(folder /
                          (std::string(kTemporaryPrefix) + *name + std::string(kTemporarySuffix)));
  if (injected(fault, AtomicWriteStep::kCreateTemporary)) return file_io_error();
  // O_EXCL refuses a name that already exists and O_NOFOLLOW a symbolic link there, so the bytes
  // never go into an existing file or through a link.
  Descriptor file(
      ::open(temporary.path().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!file.valid()) return file_io_error();
  // From here on, every failure removes the temporary file.
  temporary.arm();
  // The creation mode is reduced by the umask; the file must end up with `mode` whatever it is.
  if (::fchmod(file.get(), mode) != 0) return file_io_error();

  const int fd = file.get();
  if (auto produced = produce([fd, &fault](ByteView bytes) -> Status {
        if (!write_all(fd, bytes, fault)) return file_io_error();
        return Ok{};
      });
      !produced) {
    // The producer's own error is returned unchanged, and the armed temporary file is removed on
    // the way out.
    return produced;
  }
  // The data must reach the device before the rename, or the target name could come to point at an
  // incomplete file.
  if (injected(fault, AtomicWriteStep::kFlushFile) || !flush_to_device(file.get())) {
    return file_io_error();
  }
  // A failed close fails the write; the descriptor is released either way, so the destructor does
  // not close it again.
  const bool closed = file.close_checked();
  if (injected(fault, AtomicWriteStep::kCloseFile) || !closed) return file_io_error();

  if (injected(fault, AtomicWriteStep::kRename) ||
      ::rename(temporary.path().c_str(), target.c_str()) != 0) {
    return file_io_error();
  }
  // The file now lives under the target name, so the temporary path must no longer be unlinked.
  temporary.disarm();

  if (injected(fault, AtomicWriteStep::kOpenFolder)) return file_io_error();
  // A failure from here on is reported even though the target already holds the new content.
  Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directory.valid()) return file_io_error();
  if (injected(fault, AtomicWriteStep::kFlushFolder) || !flush_to_device(directory.get())) {
    return file_io_error();
  }
  if (!directory.close_checked()) return file_io_error();
  return Ok{};
}

}  // namespace

namespace detail {

Status write_private_file_atomic(const std::filesystem::path& target, ByteView bytes,
                                 const AtomicWriteFault& fault) {
  return write_atomic(target, all_of(bytes), fault, 0600);
}

Status write_private_file_atomic_from(const std::filesystem::path& target,
                                      const ContentProducer& produce,
                                      const AtomicWriteFault& fault) {
  return write_atomic(target, produce, fault, 0600);
}

}  // namespace detail

Status write_private_file_atomic(const std::filesystem::path& target, ByteView bytes) {
  return write_atomic(target, all_of(bytes), nullptr, 0600);
}

Status write_private_file_atomic_from(const std::filesystem::path& target,
                                      const ContentProducer& produce) {
  return write_atomic(target, produce, nullptr, 0600);
}

Status write_private_executable_atomic(const std::filesystem::path& target, ByteView bytes) {
  return write_atomic(target, all_of(bytes), nullptr, 0700);
}

std::size_t remove_leftover_temporary_files(const std::filesystem::path& folder) {
  const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd < 0) return 0;
  std::unique_ptr<DIR, DirectoryCloser> directory(::fdopendir(folder_fd));
  if (!directory) {
    ::close(folder_fd);
    return 0;
  }
  std::size_t removed = 0;
  while (const dirent* entry = ::readdir(directory.get())) {
    if (!is_temporary_name(entry->d_name)) continue;
    // Judged by the entry itself, never by what a link points to; removed by name within the
    // folder opened above.
    struct stat info {};
    if (::fstatat(folder_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
      continue;
    }
    // A failed unlink is skipped; the count covers only files actually removed.
    if (::unlinkat(folder_fd, entry->d_name, 0) == 0) ++removed;
  }
  return removed;
}

}  // namespace tavro
