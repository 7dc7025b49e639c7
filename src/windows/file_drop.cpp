/*
 * Turns one drop of paths into grants and a report for the page. record_drop prunes stale grants,
 * then resolves each of the first kMaxDroppedPaths paths to a canonical path and sorts it into
 * granted, folders or skipped; the paths after those are only named as left out.
 * file_drop_event_payload serialises that record to JSON, turning every name into UTF-8 text.
 * on_file_drop ties these together for one window's events, and the grant map is shared state
 * reached through NativeState under its lock.
 */
#include "windows/file_drop.hpp"

#include <filesystem>
#include <string_view>
#include <system_error>

#include <nlohmann/json.hpp>

#include "tavro/common/utf8.hpp"
#include "windows/emit.hpp"

namespace tavro::windows {
namespace {

// A grant stays while its age in whole seconds is at most 119: at 119.9 s duration_cast gives 119
// and it is kept, at 120.0 s it gives 120 and it is erased.
constexpr std::chrono::seconds kOldestKept{119};

// File names are bytes; the page gets text, with U+FFFD for each byte that is not UTF-8.
std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t start = at;
    // When decoding fails, the position it leaves in `at` is not used; the else branch resets it
    // from start.
    if (decode_utf8_scalar(bytes, at)) {
      out.append(bytes.substr(start, at - start));
    } else {
      out += "\xEF\xBF\xBD";
      // Restart one byte after the bad one, so "a\xFFb" gives "a", U+FFFD, "b" and valid text
      // right after a bad byte is still kept.
      at = start + 1;
    }
  }
  return out;
}

// The name the student saw: the last component of the path as dropped.
std::string dropped_name(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  // Example: "/home/a/notes.txt/" loses its trailing slash and gives "notes.txt"; a bare "/" keeps
  // its only slash and gives an empty name.
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

SkipReason resolve_failure(const std::error_code& error) {
  // A path that leads nowhere (gone, a file used as a directory, or a symlink loop) counts as
  // missing; every other error, such as permission denied, counts as unreadable.
  if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory ||
      error == std::errc::too_many_symbolic_link_levels) {
    return SkipReason::kMissing;
  }
  return SkipReason::kUnreadable;
}

const char* reason_text(SkipReason reason) {
  switch (reason) {
    case SkipReason::kMissing:
      return "missing";
    case SkipReason::kUnreadable:
      return "unreadable";
    case SkipReason::kSpecial:
      return "special";
  }
  // Reached only for a value outside the three enumerators, which then reads as unreadable.
  return "unreadable";
}

}  // namespace

DropRecord record_drop(app::DropGrants& grants, const std::vector<std::string>& dropped,
                       std::chrono::steady_clock::time_point now) {
  // Pruning runs on every drop before new grants are added, so a file dropped again ends with a
  // fresh timestamp.
  for (auto it = grants.begin(); it != grants.end();) {
    const auto age = std::chrono::duration_cast<std::chrono::seconds>(now - it->second);
    it = age > kOldestKept ? grants.erase(it) : std::next(it);
  }
  DropRecord record;
  // Example: 15 paths give considered 12 and beyond_limit 3, and the names of paths 13 to 15 go to
  // left_out without any file-system call.
  const std::size_t considered = std::min(dropped.size(), kMaxDroppedPaths);
  record.beyond_limit = dropped.size() - considered;
  for (std::size_t i = considered; i < dropped.size(); ++i) {
    record.left_out.push_back(dropped_name(dropped[i]));
  }
  for (std::size_t i = 0; i < considered; ++i) {
    std::error_code error;
    // canonical resolves symlinks, "." and "..", and fails when the path does not exist, so a
    // grant is keyed by the resolved file path.
    const auto canonical = std::filesystem::canonical(dropped[i], error);
    if (error) {
      record.skipped.push_back({dropped_name(dropped[i]), resolve_failure(error)});
      continue;
    }
    // A failure here, such as the file vanishing after canonical succeeded, is classed the same
    // way as a resolve failure.
    const auto status = std::filesystem::status(canonical, error);
    if (error) {
      record.skipped.push_back({dropped_name(dropped[i]), resolve_failure(error)});
      continue;
    }
    if (std::filesystem::is_directory(status)) {
      // Folders are named by their canonical last component, unlike skipped paths, which keep the
      // name as dropped.
      record.folders.push_back(canonical.filename().string());
      continue;
    }
    if (!std::filesystem::is_regular_file(status)) {
      record.skipped.push_back({dropped_name(dropped[i]), SkipReason::kSpecial});
      continue;
    }
    // Granting a path again only refreshes its time; the same file dropped twice in one drop
    // appears twice in granted but once in the map.
    grants[canonical.string()] = now;
    record.granted.push_back(canonical.string());
  }
  return record;
}

std::vector<std::string> record_drop_grants(app::DropGrants& grants,
                                            const std::vector<std::string>& dropped,
                                            std::chrono::steady_clock::time_point now) {
  // Only the granted paths are kept; folders, skips and counts are discarded.
  return record_drop(grants, dropped, now).granted;
}

DropRecord record_drop(app::App& app, const std::vector<std::string>& dropped) {
  auto* state = app.state<app::NativeState>();
  // Without the managed state, or when the lock cannot be taken, the drop grants nothing and
  // reports nothing, not even skipped paths.
  if (state == nullptr) return {};
  auto grants = state->drop_grants.lock();
  if (!grants) return {};
  // The lock is held through the whole of record_drop, file-system calls included, so other users
  // of the grants wait for it.
  return record_drop(**grants, dropped, std::chrono::steady_clock::now());
}

std::string file_drop_payload(const std::vector<std::string>& paths) {
  DropRecord record;
  // Only granted is filled, so the payload holds just the "paths" key.
  record.granted = paths;
  return file_drop_event_payload(record);
}

std::string file_drop_event_payload(const DropRecord& record) {
  // ordered_json keeps insertion order, so "paths" always comes first and the optional keys follow
  // in a fixed order.
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& path : record.granted) list.push_back(utf8_lossy(path));
  nlohmann::ordered_json payload;
  payload["paths"] = std::move(list);
  if (!record.folders.empty()) {
    nlohmann::ordered_json folders = nlohmann::ordered_json::array();
    for (const auto& name : record.folders) folders.push_back(utf8_lossy(name));
    payload["folders"] = std::move(folders);
  }
  if (record.beyond_limit > 0) payload["beyondLimit"] = record.beyond_limit;
  if (!record.skipped.empty()) {
    nlohmann::ordered_json skipped = nlohmann::ordered_json::array();
    for (const auto& path : record.skipped) {
      nlohmann::ordered_json entry;
      entry["name"] = utf8_lossy(path.name);
      entry["reason"] = reason_text(path.reason);
      skipped.push_back(std::move(entry));
    }
    payload["skipped"] = std::move(skipped);
  }
  if (!record.left_out.empty()) {
    nlohmann::ordered_json names = nlohmann::ordered_json::array();
    for (const auto& name : record.left_out) names.push_back(utf8_lossy(name));
    payload["leftOut"] = std::move(names);
  }
  return payload.dump();
}

void on_file_drop(app::App& app, const std::string& label, const platform::WindowEvent& event) {
  using Kind = platform::WindowEventKind;
  switch (event.kind) {
    case Kind::kDragDrop: {
      // The grants are stored before the event is sent, so they already exist when the page reacts
      // to it.
      const auto record = record_drop(app, event.paths);
      (void)emit_to_label(app, label, kFileDropEvent, file_drop_event_payload(record));
      break;
    }
    case Kind::kDragEnter:
      (void)emit_to_label(app, label, kDragEvent, R"({"stage":"enter"})");
      break;
    case Kind::kDragOver:
      (void)emit_to_label(app, label, kDragEvent, R"({"stage":"over"})");
      break;
    case Kind::kDragLeave:
      (void)emit_to_label(app, label, kDragEvent, R"({"stage":"leave"})");
      break;
    // Every other window event is ignored, so this listener can receive all events of a window.
    default:
      break;
  }
}

}  // namespace tavro::windows
