// Files dropped onto the workspace window: each dropped regular file is granted by its
// canonical path for 120 seconds (read_dropped_files reads only granted files), and the page
// hears which files it got (`tavro:file-drop`). The drag's other stages drive the page's drop
// overlay (`tavro:drag`).
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "lib/app.hpp"
#include "lib/native_state.hpp"
#include "platform/platform.hpp"

namespace tavro::windows {

inline constexpr std::size_t kMaxDroppedPaths = 12;
inline constexpr const char* kFileDropEvent = "tavro:file-drop";
inline constexpr const char* kDragEvent = "tavro:drag";

// Why a dropped path among the first 12 is neither granted nor a folder.
enum class SkipReason {
  kMissing,     // nothing there any more: moved, renamed, deleted, or a link that leads nowhere
  kUnreadable,  // there, but its path cannot be resolved (no access, name too long)
  kSpecial,     // not a regular file: a device, a pipe or a socket
};

struct SkippedPath {
  std::string name;  // the last component of the path as dropped
  SkipReason reason;
  bool operator==(const SkippedPath&) const = default;
};

// What one drop granted, and what the student dropped that is not read: folders and other
// skipped paths among the first 12 (by name), and the paths after the first 12.
struct DropRecord {
  std::vector<std::string> granted;  // canonical paths, in drop order
  std::vector<std::string> folders;  // last path components, in drop order
  std::size_t beyond_limit = 0;
  std::vector<SkippedPath> skipped;   // in drop order
  std::vector<std::string> left_out;  // last path components of the paths after the first 12
};

// Prunes grants older than 119 whole seconds, then grants the first 12 paths that resolve to
// regular files; gives their canonical paths as text, in drop order, and names the other paths
// with why they were not granted.
DropRecord record_drop(app::DropGrants& grants, const std::vector<std::string>& dropped,
                       std::chrono::steady_clock::time_point now);
std::vector<std::string> record_drop_grants(app::DropGrants& grants,
                                            const std::vector<std::string>& dropped,
                                            std::chrono::steady_clock::time_point now);
DropRecord record_drop(app::App& app, const std::vector<std::string>& dropped);

// The window-event listener of a window: answers to `label`.
void on_file_drop(app::App& app, const std::string& label, const platform::WindowEvent& event);

// {"paths":[...]}, each path as UTF-8 (invalid bytes become U+FFFD).
std::string file_drop_payload(const std::vector<std::string>& paths);
// The same, followed by "folders" (names), "beyondLimit" (a count), "skipped" ([{"name",
// "reason": "missing" | "unreadable" | "special"}]) and "leftOut" (the names counted by
// "beyondLimit") when the drop held any, so the page can name what it did not take.
std::string file_drop_event_payload(const DropRecord& record);

}  // namespace tavro::windows
