#include "updates/update_package.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {

// One entry of the package as its header declares it.
struct PlannedEntry {
  std::string path;
  bool folder = false;
  bool executable = false;
};

// Every entry of the package, judged from its header alone. Reading the headers decompresses
// the whole stream once, so the declared sizes bound that work and the actual stream is
// checked against them as it goes.
struct PackagePlan {
  std::vector<PlannedEntry> entries;
};

// Room for the headers between the files (a pax header with a long path, the tar header and
// padding stay far below this per entry) and for the reader's read-ahead.
constexpr std::uint64_t kHeaderAllowance = 16 * 1024;
constexpr std::uint64_t kReadAhead = 1024 * 1024;

Result<ArchivePtr> open_package(std::span<const std::uint8_t> package) {
  ArchivePtr reader(archive_read_new());
  if (!reader || archive_read_support_filter_gzip(reader.get()) != ARCHIVE_OK ||
      archive_read_support_format_tar(reader.get()) != ARCHIVE_OK ||
      archive_read_open_memory(reader.get(), package.data(), package.size()) != ARCHIVE_OK) {
    return errors::install_failed();
  }
  return reader;
}

// The next header, or nothing at the end; `why` is set on a failure.
Result<archive_entry*> next_header(archive* reader, std::string& why) {
  archive_entry* entry = nullptr;
  const int status = archive_read_next_header(reader, &entry);
  if (status == ARCHIVE_EOF) return static_cast<archive_entry*>(nullptr);
  if (status != ARCHIVE_OK) {
    why = "the package is damaged";
    return errors::install_failed();
  }
  if (archive_filter_code(reader, 0) != ARCHIVE_FILTER_GZIP) {
    why = "the package is not gzip-compressed";
    return errors::install_failed();
  }
  return entry;
}

// Reads all headers and refuses the package before anything is written: paths, types, links,
// the number of entries, duplicates, files standing where folders are needed, and the sum of
// the declared sizes.
Result<PackagePlan> plan_package(std::span<const std::uint8_t> package, const PackageLimits& limits,
                                 std::string& why) {
  const auto fail = [&why](std::string reason) -> Result<PackagePlan> {
    why = std::move(reason);
    return errors::install_failed();
  };
  auto reader = open_package(package);
  if (!reader) return fail("the package is not a gzip-compressed tar");

  PackagePlan plan;
  std::set<std::string> seen;
  std::set<std::string> files;
  std::set<std::string> parents;
  std::uint64_t declared = 0;
  bool has_program = false;
  while (true) {
    auto entry = next_header(reader->get(), why);
    if (!entry) return std::move(entry).error();
    if (*entry == nullptr) break;
    // Skipping to this header decompressed the entries before it; they may not outgrow what
    // their headers declared.
    const auto streamed = static_cast<std::uint64_t>(archive_filter_bytes(reader->get(), 0));
    if (streamed > declared + (plan.entries.size() + 1) * kHeaderAllowance + kReadAhead) {
      return fail("the package unpacks too large");
    }
    if (plan.entries.size() + 1 > limits.max_entries) {
      return fail("the package has too many entries");
    }
    const char* raw_path = archive_entry_pathname(*entry);
    if (raw_path == nullptr) return fail("an entry has no path");
    const std::string path = normalise_package_path(raw_path, limits.max_path_bytes);
    const auto type = archive_entry_filetype(*entry);
    if (archive_entry_hardlink(*entry) != nullptr || archive_entry_symlink(*entry) != nullptr) {
      return fail("the package holds a link");
    }
    if (path.empty()) {
      // The archive's own root folder ("./") is the only path that may normalise to nothing.
      const std::string_view raw(raw_path);
      if (type == AE_IFDIR && (raw == "." || raw == "./")) {
        plan.entries.push_back({"", true, false});
        continue;
      }
      return fail("an entry path is refused");
    }
    if (type != AE_IFDIR && type != AE_IFREG) {
      return fail("the package holds something other than files and folders");
    }
    if (!seen.insert(path).second) return fail("an entry appears twice");
    for (auto slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
      std::string parent = path.substr(0, slash);
      if (files.contains(parent)) return fail("a folder entry clashes with a file");
      parents.insert(std::move(parent));
    }
    const bool folder = type == AE_IFDIR;
    if (!folder) {
      if (parents.contains(path)) return fail("a folder entry clashes with a file");
      files.insert(path);
      const la_int64_t size = archive_entry_size(*entry);
      if (size < 0) return fail("an entry has no size");
      declared += static_cast<std::uint64_t>(size);
      if (declared > limits.max_unpacked_bytes) return fail("the package unpacks too large");
    }
    const bool executable = (archive_entry_perm(*entry) & 0111) != 0;
    if (path == kPackageProgram && !folder && executable) has_program = true;
    plan.entries.push_back({path, folder, executable});
  }
  if (!has_program) return fail("the package has no runnable bin/tavro-desktop");
  return plan;
}

bool flush_file_system(const fs::path& folder) {
  bridge::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
  return fd.valid() && ::syncfs(fd.get()) == 0;
}

}  // namespace

Status unpack_update_package(std::span<const std::uint8_t> package, const fs::path& target,
                             const PackageLimits& limits, std::string* reason) {
  std::string why;
  const auto fail = [&why, reason](std::string_view what = {}) -> Status {
    if (!what.empty()) why = what;
    if (reason != nullptr) *reason = why;
    return errors::install_failed();
  };
  auto plan = plan_package(package, limits, why);
  if (!plan) return fail();

  if (::mkdir(target.c_str(), 0755) != 0) return fail("the unpack folder could not be made");
  RemoveOnFailure cleanup(target);
  auto reader = open_package(package);
  if (!reader) return fail("the package is not a gzip-compressed tar");

  std::uint64_t unpacked = 0;
  std::vector<char> buffer(64 * 1024);
  for (const PlannedEntry& planned : plan->entries) {
    auto entry = next_header(reader->get(), why);
    if (!entry) return fail();
    // The same bytes are read again; anything else than the plan means the reader misbehaves.
    if (*entry == nullptr) return fail("the package changed while it was read");
    const char* raw_path = archive_entry_pathname(*entry);
    if (raw_path == nullptr ||
        normalise_package_path(raw_path, limits.max_path_bytes) != planned.path ||
        (archive_entry_filetype(*entry) == AE_IFDIR) != planned.folder) {
      return fail("the package changed while it was read");
    }
    if (planned.path.empty()) continue;
    const fs::path destination = target / planned.path;
    std::error_code error;
    fs::create_directories(destination.parent_path(), error);
    if (error) return fail("a folder could not be made");

    if (planned.folder) {
      if (::mkdir(destination.c_str(), 0755) != 0 && errno != EEXIST) {
        return fail("a folder could not be made");
      }
      struct stat info {};
      if (::lstat(destination.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return fail("a folder entry clashes with a file");
      }
      continue;
    }

    const mode_t mode = planned.executable ? 0755 : 0644;
    bridge::UniqueFd file(
        ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (file.get() < 0) return fail("a file could not be made");
    while (true) {
      const la_ssize_t got = archive_read_data(reader->get(), buffer.data(), buffer.size());
      if (got < 0) return fail("the package is damaged");
      if (got == 0) break;
      // Sparse data expands beyond what is stored: the cap holds while writing too.
      unpacked += static_cast<std::uint64_t>(got);
      if (unpacked > limits.max_unpacked_bytes) return fail("the package unpacks too large");
      if (!write_all(file.get(), buffer.data(), static_cast<std::size_t>(got))) {
        return fail("a file could not be written");
      }
    }
    if (::fchmod(file.get(), mode) != 0 || ::close(file.release()) != 0) {
      return fail("a file could not be written");
    }
  }
  // One flush for the whole new tree instead of one per file.
  if (!flush_file_system(target)) return fail("the unpacked tree could not be flushed");
  cleanup.disarm();
  return Ok{};
}

}  // namespace tavro::updates
