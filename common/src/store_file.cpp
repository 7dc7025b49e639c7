#include "tavro/common/store_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <utility>
#include <vector>

#include "tavro/common/app_folders.hpp"
#include "tavro/common/atomic_file.hpp"
#include "tavro/common/sealed_container.hpp"
#include "tavro/common/storage_errors.hpp"
#include "tavro/common/utf8.hpp"

namespace tavro {
namespace {

class ReadDescriptor {
 public:
  explicit ReadDescriptor(int fd) : fd_(fd) {}
  ReadDescriptor(const ReadDescriptor&) = delete;
  ReadDescriptor& operator=(const ReadDescriptor&) = delete;
  ~ReadDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

enum class ReadOutcome { kRead, kTooLarge, kFailed };

// Reads to the end, but never more than one byte past the limit, so a file that grows while it
// is read cannot make us read without bound.
ReadOutcome read_bounded(int fd, std::uint64_t expected_size, std::vector<std::uint8_t>& out) {
  constexpr std::size_t kCap = kStoreFileLimit + 1;
  out.resize(std::min<std::uint64_t>(expected_size + 1, kCap));
  std::size_t used = 0;
  for (;;) {
    if (used == out.size()) {
      if (out.size() >= kCap) return ReadOutcome::kTooLarge;
      out.resize(std::min<std::size_t>(out.size() * 2, kCap));
    }
    const ssize_t got = ::read(fd, out.data() + used, out.size() - used);
    if (got < 0) {
      if (errno == EINTR) continue;
      return ReadOutcome::kFailed;
    }
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
  }
  out.resize(used);
  return used > kStoreFileLimit ? ReadOutcome::kTooLarge : ReadOutcome::kRead;
}

std::string aside_name(std::string_view prefix, std::time_t now, int attempt) {
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  std::array<char, 32> stamp{};
  std::strftime(stamp.data(), stamp.size(), "%Y%m%d-%H%M%S", &utc);
  std::string name = std::string(prefix) + "-" + std::string(stamp.data());
  if (attempt > 1) name += "-" + std::to_string(attempt);
  return name + ".enc";
}

// Renames `from` to `to` unless `to` exists: EEXIST when it does.
int rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: a second name, then the first one removed.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  if (::unlink(from.c_str()) != 0) return errno;
  return 0;
}

void flush_folder(const std::filesystem::path& folder) {
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  while (::fsync(descriptor) != 0 && errno == EINTR) {
  }
  ::close(descriptor);
}

// Whether a regular file (a sealed store file, as far as a key goes) is stored under `name`.
bool regular_file_stored(const StoreAccess& access, std::string_view name) {
  auto path = store_file_path(access, name);
  struct stat status {};
  return path && ::stat(path->c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

Result<std::optional<std::string>> read_sealed(StoreLockGuard& held, const StoreAccess& access,
                                               std::string_view file_name,
                                               std::string_view sealed_as) {
  auto path = store_file_path(access, file_name);
  if (!path) return std::move(path).error();

  struct stat status {};
  if (::stat(path->c_str(), &status) != 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return file_io_error();
  }
  if (!S_ISREG(status.st_mode)) return store_not_file_error();
  if (static_cast<std::uint64_t>(status.st_size) > kStoreFileLimit) return store_size_error();

  // O_NONBLOCK: should the file have been swapped for a pipe since the check, the open must not
  // hang; the type is checked again on the open descriptor.
  ReadDescriptor file(::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) return file_io_error();
  struct stat opened {};
  if (::fstat(file.get(), &opened) != 0) return file_io_error();
  if (!S_ISREG(opened.st_mode)) return store_not_file_error();

  std::vector<std::uint8_t> container;
  switch (read_bounded(file.get(), static_cast<std::uint64_t>(opened.st_size), container)) {
    case ReadOutcome::kFailed:
      return file_io_error();
    case ReadOutcome::kTooLarge:
      return store_size_error();
    case ReadOutcome::kRead:
      break;
  }

  auto key = store_key(held, access, /*allow_creation=*/false);
  if (!key) return std::move(key).error();
  auto plaintext = open_container(container, *key, as_byte_view(sealed_as));
  if (!plaintext) return std::move(plaintext).error();
  const std::string_view text = as_text_view(*plaintext);
  if (!is_valid_utf8(text)) return store_data_invalid_error();
  return std::optional<std::string>(std::string(text));
}

}  // namespace

Result<std::filesystem::path> move_store_file_aside(const std::filesystem::path& file,
                                                    std::string_view prefix) {
  const std::time_t now = std::time(nullptr);
  for (int attempt = 1; attempt <= 100; ++attempt) {
    const auto kept = file.parent_path() / aside_name(prefix, now, attempt);
    const int failure = rename_no_replace(file, kept);
    if (failure == EEXIST) continue;
    if (failure != 0) return file_io_error();
    flush_folder(file.parent_path());
    return kept;
  }
  return file_io_error();
}

Result<SecretBytes> store_key(StoreLockGuard& held, const StoreAccess& access,
                              bool allow_creation) {
  auto found = find_workspace_key(held, access.keychain);
  if (!found) return std::move(found).error();
  if (found->has_value()) return std::move(**found);
  // The key that sealed the stored workspace is gone: a new one would make it unreadable for
  // good, so none is made while it is there.
  if (regular_file_stored(access, store_names::kWorkspace)) return workspace_key_missing_error();
  if (regular_file_stored(access, store_names::kSession)) {
    if (!allow_creation) return workspace_key_missing_error();
    // A sign-in sealed under the lost key opens under no new one: kept aside, not overwritten.
    auto session = store_file_path(access, store_names::kSession);
    if (!session) return std::move(session).error();
    if (auto kept = move_store_file_aside(*session, "session-keyless"); !kept) {
      return std::move(kept).error();
    }
  }
  return get_workspace_key(held, access.keychain, allow_creation);
}

StoreAccess app_store_access(Keychain& keychain) {
  auto folders = app_folders();
  if (!folders) return StoreAccess{std::nullopt, keychain};
  return StoreAccess{std::move(folders->data), keychain};
}

Result<std::filesystem::path> store_file_path(const StoreAccess& access, std::string_view name) {
  if (!access.data_folder || access.data_folder->empty()) return file_io_error();
  return *access.data_folder / std::filesystem::path(name);
}

Result<std::optional<std::string>> read_store_file(StoreLockGuard& held, const StoreAccess& access,
                                                   std::string_view name) {
  return read_sealed(held, access, name, name);
}

Result<std::optional<std::string>> read_store_file_copy(StoreLockGuard& held,
                                                        const StoreAccess& access,
                                                        std::string_view file_name,
                                                        std::string_view sealed_as) {
  return read_sealed(held, access, file_name, sealed_as);
}

Status write_store_file(StoreLockGuard& held, const StoreAccess& access, std::string_view name,
                        std::string_view text) {
  auto key = store_key(held, access, /*allow_creation=*/true);
  if (!key) return std::move(key).error();
  auto path = store_file_path(access, name);
  if (!path) return std::move(path).error();
  // Sealed straight into the file: a draft of tens of megabytes is not copied once more.
  return write_private_file_atomic_from(*path, [&](const ByteSink& sink) {
    return seal_container_to(as_byte_view(text), *key, as_byte_view(name), sink);
  });
}

}  // namespace tavro
