#include "updates/update_package.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <set>
#include <system_error>
#include <vector>

#include "tavro/common/bridge/unique_fd.hpp"
#include "updates/update_errors.hpp"

namespace tavro::updates {

namespace {

namespace fs = std::filesystem;

struct ArchiveDeleter {
  void operator()(archive* handle) const { archive_read_free(handle); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveDeleter>;

bool write_all(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// Removes the half-made folder unless disarmed.
class RemoveOnFailure {
 public:
  explicit RemoveOnFailure(fs::path path) : path_(std::move(path)) {}
  ~RemoveOnFailure() {
    if (!armed_) return;
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  RemoveOnFailure(const RemoveOnFailure&) = delete;
  RemoveOnFailure& operator=(const RemoveOnFailure&) = delete;
  void disarm() { armed_ = false; }

 private:
  fs::path path_;
  bool armed_ = true;
};

}  // namespace

bool flush_folder(const fs::path& folder) {
  bridge::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
  return fd.valid() && ::fsync(fd.get()) == 0;
}

std::string normalise_package_path(std::string_view path, std::size_t max_bytes) {
  if (path.empty() || path.size() > max_bytes || path.front() == '/') return {};
  if (path.find('\0') != std::string_view::npos || path.find('\\') != std::string_view::npos) {
    return {};
  }
  std::string out;
  std::size_t at = 0;
  while (at <= path.size()) {
    const auto end = path.find('/', at);
    const std::string_view part = path.substr(at, end - at);
    if (part == "..") return {};
    // "./" prefixes and a trailing "/" of folders are the tar writers' habit; nothing else.
    if (part == "." && at == 0) {
      // skip a leading "./"
    } else if (part.empty()) {
      if (end != std::string_view::npos) return {};  // "a//b"
    } else if (part == ".") {
      return {};
    } else {
      if (!out.empty()) out += '/';
      out += part;
    }
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return out;
}

Status unpack_update_package(std::span<const std::uint8_t> package, const fs::path& target,
                             const PackageLimits& limits, std::string* reason) {
  const auto fail = [reason](std::string why) -> Status {
    if (reason != nullptr) *reason = std::move(why);
    return errors::install_failed();
  };
  if (::mkdir(target.c_str(), 0755) != 0) return fail("the unpack folder could not be made");
  RemoveOnFailure cleanup(target);

  ArchivePtr reader(archive_read_new());
  if (!reader || archive_read_support_filter_gzip(reader.get()) != ARCHIVE_OK ||
      archive_read_support_format_tar(reader.get()) != ARCHIVE_OK ||
      archive_read_open_memory(reader.get(), package.data(), package.size()) != ARCHIVE_OK) {
    return fail("the package is not a gzip-compressed tar");
  }

  std::set<std::string> seen;
  std::uint64_t unpacked = 0;
  std::size_t entries = 0;
  std::vector<char> buffer(64 * 1024);
  bool has_program = false;

  while (true) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK) return fail("the package is damaged");
    if (archive_filter_code(reader.get(), 0) != ARCHIVE_FILTER_GZIP) {
      return fail("the package is not gzip-compressed");
    }
    if (++entries > limits.max_entries) return fail("the package has too many entries");
    const char* raw_path = archive_entry_pathname(entry);
    if (raw_path == nullptr) return fail("an entry has no path");
    const std::string path = normalise_package_path(raw_path, limits.max_path_bytes);
    const auto type = archive_entry_filetype(entry);
    if (archive_entry_hardlink(entry) != nullptr || archive_entry_symlink(entry) != nullptr) {
      return fail("the package holds a link");
    }
    if (path.empty()) {
      // The archive's own root folder ("./") is the only path that may normalise to nothing.
      const std::string_view raw(raw_path);
      if (type == AE_IFDIR && (raw == "." || raw == "./")) continue;
      return fail("an entry path is refused");
    }
    if (!seen.insert(path).second) return fail("an entry appears twice");
    const fs::path destination = target / path;
    std::error_code error;
    fs::create_directories(destination.parent_path(), error);
    if (error) return fail("a folder could not be made");

    if (type == AE_IFDIR) {
      if (::mkdir(destination.c_str(), 0755) != 0 && errno != EEXIST) {
        return fail("a folder could not be made");
      }
      struct stat info {};
      if (::lstat(destination.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return fail("a folder entry clashes with a file");
      }
      continue;
    }
    if (type != AE_IFREG) return fail("the package holds something other than files and folders");

    const mode_t mode = (archive_entry_perm(entry) & 0111) != 0 ? 0755 : 0644;
    bridge::UniqueFd file(
        ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (file.get() < 0) return fail("a file could not be made");
    while (true) {
      const la_ssize_t got = archive_read_data(reader.get(), buffer.data(), buffer.size());
      if (got < 0) return fail("the package is damaged");
      if (got == 0) break;
      unpacked += static_cast<std::uint64_t>(got);
      if (unpacked > limits.max_unpacked_bytes) return fail("the package unpacks too large");
      if (!write_all(file.get(), buffer.data(), static_cast<std::size_t>(got))) {
        return fail("a file could not be written");
      }
    }
    if (::fchmod(file.get(), mode) != 0 || ::fsync(file.get()) != 0 ||
        ::close(file.release()) != 0) {
      return fail("a file could not be written");
    }
    if (path == kPackageProgram && mode == 0755) has_program = true;
  }
  if (!has_program) return fail("the package has no runnable bin/tavro-desktop");

  // Folders last, deepest first, so every new directory entry is on disk.
  std::vector<fs::path> folders;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(target, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_directory()) folders.push_back(it->path());
  }
  folders.push_back(target);
  if (error) return fail("the unpacked tree could not be listed");
  std::sort(folders.begin(), folders.end(), [](const fs::path& a, const fs::path& b) {
    return a.native().size() > b.native().size();
  });
  for (const auto& folder : folders) {
    if (!flush_folder(folder)) return fail("a folder could not be flushed");
  }
  cleanup.disarm();
  return Ok{};
}

}  // namespace tavro::updates
