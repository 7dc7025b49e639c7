/*
 * Decides whether an export may overwrite the file it was imported from. targets_imported_file
 * resolves the chosen target and compares it with the canonical path stored in FileOrigin.
 * check_unchanged_since_import reopens that file and compares its type, size and streamed SHA-256
 * with the length and digest recorded at import. Every failure gives the same source-conflict
 * error.
 */
#include "files/overwrite_guard.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>

#include "files/file_errors.hpp"
#include "files/file_paths.hpp"
#include "store/sha256.hpp"
#include "tavro/common/bridge/unique_fd.hpp"

namespace tavro::files {

Result<bool> targets_imported_file(const std::filesystem::path& target, const FileOrigin& origin) {
  auto resolved = resolve_target(target);
  if (!resolved) return std::move(resolved).error();
  return same_path(*resolved, std::filesystem::path(origin.canonical_path));
}

Status check_unchanged_since_import(const std::filesystem::path& target, const FileOrigin& origin) {
  // O_NONBLOCK: a FIFO put in the file's place must not hang the check.
  bridge::UniqueFd file(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!file.valid()) return source_conflict_error();
  struct stat status {};
  // Type and the size fstat reports are checked before any byte is read, so most changed files are
  // refused cheaply.
  if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0 ||
      static_cast<std::uint64_t>(status.st_size) > kImportFileLimit ||
      static_cast<std::uint64_t>(status.st_size) != origin.byte_length) {
    return source_conflict_error();
  }

  store::Sha256Stream digest;
  std::array<std::uint8_t, 65'536> chunk{};
  std::uint64_t total = 0;
  for (;;) {
    // Reading stops at the limit plus one byte: a file grown past the limit after fstat shows one
    // byte too many, so total no longer equals byte_length.
    const std::uint64_t room = kImportFileLimit + 1 - total;
    if (room == 0) break;
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), room));
    const ssize_t got = ::read(file.get(), chunk.data(), want);
    if (got < 0) {
      // A read cut short by a signal is retried rather than taken as a conflict.
      if (errno == EINTR) continue;
      return source_conflict_error();
    }
    if (got == 0) break;
    digest.update(ByteView(chunk.data(), static_cast<std::size_t>(got)));
    total += static_cast<std::uint64_t>(got);
  }
  // Length is checked again because the file can change between fstat and the reads.
  if (total != origin.byte_length || digest.finish() != origin.sha256) {
    return source_conflict_error();
  }
  return Ok{};
}

}  // namespace tavro::files
