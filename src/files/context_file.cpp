/*
 * Imports one file the user chose as context. It resolves the path, opens it without blocking,
 * refuses folders, empty, non-regular and oversized files, reads it with a hard cap and checks its
 * type against its extension and contents. It then seals an origin token over the canonical path,
 * SHA-256 digest and byte length with the given key. Every failure carries the display name of the
 * file. write_imported_files turns the results into a JSON array with base64 bytes.
 */
#include "files/context_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "files/file_errors.hpp"
#include "files/file_paths.hpp"
#include "files/file_type.hpp"
#include "tavro/common/base64.hpp"
#include "tavro/common/bridge/unique_fd.hpp"
#include "tavro/common/utf8.hpp"

namespace tavro::files {
namespace {

enum class ReadOutcome { kRead, kTooLarge, kFailed };

// Reads to the end into a buffer sized from the reported length, but never more than one byte
// past the limit, so a file that grows while it is read is caught without reading on.
ReadOutcome read_capped(int fd, std::uint64_t reported_size, std::vector<std::uint8_t>& out) {
  // The cap is one byte past the limit, so filling it proves the file is too large without reading
  // any further.
  constexpr std::size_t kCap = kImportFileLimit + 1;
  // Reported size plus one lets a file that did not change end on a zero-length read without
  // growing the buffer: a reported 10 bytes gives 11 slots, 10 bytes are read, then read returns
  // 0.
  out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(reported_size + 1, kCap)));
  std::size_t used = 0;
  for (;;) {
    if (used == out.size()) {
      // Once the buffer has reached the cap and is full, reading stops; until then the buffer
      // doubles, clamped to the cap.
      if (out.size() >= kCap) break;
      out.resize(std::min<std::size_t>(out.size() * 2, kCap));
    }
    const ssize_t got = ::read(fd, out.data() + used, out.size() - used);
    if (got < 0) {
      // A read interrupted by a signal is retried; any other error fails the whole import.
      if (errno == EINTR) continue;
      return ReadOutcome::kFailed;
    }
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
  }
  out.resize(used);
  return used > kImportFileLimit ? ReadOutcome::kTooLarge : ReadOutcome::kRead;
}

}  // namespace

std::string display_name(std::string_view path, bool english) {
  const std::string_view name = last_component(path);
  // An empty or non-UTF-8 last component falls back to the generic name in the chosen language;
  // otherwise the name is shortened to the prefix that utf8_prefix_size gives for
  // kImportNameLimit.
  if (name.empty() || !is_valid_utf8(name)) return english ? "Document" : "Dokument";
  return std::string(name.substr(0, utf8_prefix_size(name, kImportNameLimit)));
}

NativeError unresolved_file_error(std::string name, int error) {
  // Nothing there any more (moved, renamed, deleted, a link that leads nowhere) is said so.
  const bool missing = error == ENOENT || error == ENOTDIR || error == ELOOP;
  return about_file(file_io_error(), std::move(name), missing ? "missing" : std::string_view{});
}

Result<ImportedFile> read_context_file(std::string_view path, ByteView key, bool english) {
  // Every failure names the file, so a page reading several can say which one it was.
  const std::string name = display_name(path, english);
  int resolve_error = 0;
  // canonical_path reports its errno through resolve_error, which picks the reason below.
  const auto canonical = canonical_path(path, &resolve_error);
  if (!canonical) return unresolved_file_error(name, resolve_error);

  // O_NONBLOCK: a FIFO must not hang the open; its type is refused right after.
  bridge::UniqueFd file(::open(canonical->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!file.valid()) return about_file(file_io_error(), name);
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return about_file(file_io_error(), name);
  if (S_ISDIR(status.st_mode)) return about_file(file_size_error(), name, "folder");
  // An empty regular file gets its own "empty" reason, apart from the general size refusal.
  if (S_ISREG(status.st_mode) && status.st_size == 0) {
    return about_file(file_size_error(), name, "empty");
  }
  // st_size < 1 also covers a negative reported size.
  if (!S_ISREG(status.st_mode) || status.st_size < 1 ||
      static_cast<std::uint64_t>(status.st_size) > kImportFileLimit) {
    return about_file(file_size_error(), name);
  }

  ImportedFile imported;
  // The reported size only sets the starting buffer size; the length actually read decides.
  switch (read_capped(file.get(), static_cast<std::uint64_t>(status.st_size), imported.bytes)) {
    case ReadOutcome::kFailed:
      return about_file(file_io_error(), name);
    case ReadOutcome::kTooLarge:
      return about_file(file_size_error(), name);
    case ReadOutcome::kRead:
      break;
  }
  // Catches a file that shrank to nothing between fstat and the read.
  if (imported.bytes.empty()) return about_file(file_size_error(), name, "empty");

  // The extension is taken from the path as given, not the canonical one, and lowercased. A file
  // without an extension passes nullopt.
  const auto extension = extension_of(last_component(path));
  const std::string lower = extension ? ascii_lower(*extension) : std::string();
  const TypeVerdict verdict = check_file_type(
      extension ? std::optional<std::string_view>(lower) : std::nullopt, imported.bytes);
  if (verdict != TypeVerdict::kAccepted) {
    return about_file(unsupported_file_error(), name, refusal_reason(verdict));
  }
  imported.name = name;
  // The descriptor is closed before hashing and sealing, since the bytes are already in memory.
  file.reset();

  FileOrigin origin;
  origin.canonical_path = *canonical;
  origin.sha256 = store::sha256(imported.bytes);
  origin.byte_length = imported.bytes.size();
  // A failure to seal ends the import with that error.
  auto token = seal_origin_token(origin, key);
  if (!token) return std::move(token).error();
  imported.origin_token = std::move(*token);
  return imported;
}

std::string serialize_base64_bytes(ByteView bytes) { return base64_encode(bytes); }

platform::Json write_imported_files(const std::vector<ImportedFile>& files) {
  platform::Json reply = platform::Json::array();
  for (const auto& file : files) {
    platform::Json entry = platform::Json::object();
    entry["name"] = file.name;
    entry["bytes"] = serialize_base64_bytes(file.bytes);
    // A file without a token is written with a JSON null.
    entry["originToken"] =
        file.origin_token ? platform::Json(*file.origin_token) : platform::Json(nullptr);
    reply.push_back(std::move(entry));
  }
  return reply;
}

}  // namespace tavro::files
