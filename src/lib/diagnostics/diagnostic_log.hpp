// The diagnostic log: one line per start-up failure, crash or end that did not wait for the
// pages in "tavro.log", rotated once to "tavro.log.1". It never holds document contents, and
// every failure inside it is silent.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tavro::diagnostics {

inline constexpr std::uintmax_t kLogRotateBytes = 262144;

// Where and how one entry is written; the process-wide writer fills it from the real folders
// and clock, tests inject their own.
struct LogTarget {
  std::filesystem::path folder;
  std::string version;
  std::function<std::chrono::system_clock::time_point()> now;
};

// The entry line: timestamp, kind, version, os, arch, details, line feed.
std::string format_log_line(std::chrono::system_clock::time_point now, std::string_view kind,
                            std::string_view version, std::string_view details);

// Writes one entry under the process-wide log lock; gives the path of "tavro.log" when written.
std::optional<std::string> write_log_entry_to(const LogTarget& target, std::string_view kind,
                                              std::string_view details);

// The process-wide form: the folder set with set_log_dir, else a private per-user fallback.
std::optional<std::string> write_log_entry(std::string_view kind, std::string_view details);

// The set-once log folder slot; later calls do nothing. Gives true when this call set it.
bool set_log_dir(std::filesystem::path folder);
std::optional<std::filesystem::path> log_dir();

// Private fallback folder used while no log folder is set: under $XDG_RUNTIME_DIR when that is
// usable, else under the user's cache folder; never a shared temporary folder.
std::optional<std::filesystem::path> fallback_log_dir();

}  // namespace tavro::diagnostics
