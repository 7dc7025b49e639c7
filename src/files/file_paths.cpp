/*
 * Resolves paths through POSIX realpath, falling back to the resolved folder plus the name for a
 * save target that does not exist yet. Names and extensions are split by searching for the last
 * separator, and path bytes shown to the page go through a lossy UTF-8 conversion.
 */
#include "files/file_paths.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "tavro/common/storage_errors.hpp"
#include "tavro/common/utf8.hpp"

namespace tavro::files {

std::optional<std::string> canonical_path(std::string_view path, int* error) {
  const auto fail = [error](int reason) -> std::optional<std::string> {
    if (error != nullptr) *error = reason;
    return std::nullopt;
  };
  if (path.empty()) return fail(ENOENT);
  if (path.find('\0') != std::string_view::npos) return fail(EINVAL);
  const std::string owned(path);
  struct Free {
    void operator()(char* text) const { std::free(text); }
  };
  // errno is cleared first so that a failure which leaves it unset is reported as EIO, not as an
  // older value.
  errno = 0;
  // With a null buffer, realpath allocates its result with malloc, so the deleter releases it with
  // free.
  std::unique_ptr<char, Free> resolved(::realpath(owned.c_str(), nullptr));
  if (!resolved) return fail(errno != 0 ? errno : EIO);
  return std::string(resolved.get());
}

std::string_view last_component(std::string_view path) noexcept {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::optional<std::string_view> extension_of(std::string_view name) noexcept {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

Result<std::filesystem::path> resolve_target(const std::filesystem::path& target) {
  int reason = 0;
  if (auto resolved = canonical_path(target.native(), &reason)) {
    return std::filesystem::path(std::move(*resolved));
  }
  // Only a missing or unreadable target gets the folder fallback; any other reason, such as a loop
  // of links, is FILE_IO.
  if (reason != ENOENT && reason != EACCES) return file_io_error();
  const auto name = target.filename();
  const auto folder = target.parent_path();
  // A relative "report.pdf" that does not exist has no folder and fails here.
  if (name.empty() || folder.empty() || !target.has_relative_path()) return file_io_error();
  auto resolved_folder = canonical_path(folder.native());
  if (!resolved_folder) return file_io_error();
  return std::filesystem::path(std::move(*resolved_folder)) / name;
}

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  // Path equality compares component by component, so "/a//b" also matches "/a/b".
  return a.native() == b.native() || a == b;
}

std::string utf8_lossy(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string text;
  text.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t start = at;
    if (decode_utf8_scalar(bytes, at)) {
      text.append(bytes.substr(start, at - start));
      continue;
    }
    // One replacement per maximal ill-formed subpart: the lead byte and the continuation
    // bytes that could still have belonged to it.
    const auto lead = static_cast<unsigned char>(bytes[at]);
    std::size_t length = 1;
    std::size_t expected = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // Leads such as C0, C1, F5 to FF and lone continuation bytes keep expected at 0 and are
    // replaced one byte at a time.
    if (lead >= 0xC2 && lead <= 0xDF) {
      expected = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      expected = 3;
      // Only the second byte gets the narrowed range, which excludes overlong forms after E0 and
      // F0, surrogates after ED and values above U+10FFFF after F4.
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      expected = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    if (expected > 0) {
      while (length < expected && at + length < bytes.size()) {
        const auto next = static_cast<unsigned char>(bytes[at + length]);
        // For E0 80 41, 80 is below A0, so E0 alone is replaced, then 80 alone, and the 41 is
        // kept.
        if (next < low || next > high) break;
        low = 0x80;
        high = 0xBF;
        ++length;
      }
    }
    text.append(kReplacement);
    at += length;
  }
  return text;
}

}  // namespace tavro::files
