/*
 * Keeps two one-line files in the log folder, each written whole by write_private_file_atomic,
 * read back once and deleted. The end note holds "unanswered" or "unsaved", and the kept-aside
 * note holds a path. The take_unsaved_end command takes both and answers with the note's kind,
 * null, or an object with both.
 */
#include "windows/unsaved_end.hpp"

#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "tavro/common/app_folders.hpp"
#include "tavro/common/atomic_file.hpp"

namespace tavro::windows {
namespace {

constexpr std::string_view kUnansweredText = "unanswered";

// What a note says; a note of another text (one written before the note named its kind) is
// the failed write it was then.
std::optional<EndNote> read_note(const std::filesystem::path& file) {
  std::ifstream in(file);
  // No file, or one that cannot be opened, means no note.
  if (!in) return std::nullopt;
  std::string line;
  // Only the first line counts: "unanswered" gives kUnanswered, and an empty file or any other
  // text gives kUnsaved.
  std::getline(in, line);
  return line == kUnansweredText ? EndNote::kUnanswered : EndNote::kUnsaved;
}

}  // namespace

std::filesystem::path unsaved_end_note(const std::filesystem::path& log_folder) {
  return log_folder / "unsaved-at-end";
}

bool mark_unsaved_end(const std::filesystem::path& log_folder, EndNote note) {
  const auto file = unsaved_end_note(log_folder);
  // Returns true without writing, so an earlier end's "unsaved" stays as it is.
  if (note == EndNote::kUnanswered && read_note(file) == EndNote::kUnsaved) return true;
  std::error_code error;
  // A folder that cannot be made is not reported here; the write below then fails and returns
  // false.
  std::filesystem::create_directories(log_folder, error);
  const std::string text =
      note == EndNote::kUnanswered ? std::string(kUnansweredText) + "\n" : "unsaved\n";
  return write_private_file_atomic(file, as_byte_view(text)).ok();
}

std::optional<EndNote> take_unsaved_end(const std::filesystem::path& log_folder) {
  const auto file = unsaved_end_note(log_folder);
  auto note = read_note(file);
  std::error_code error;
  // Told only when it is gone: a note that stays would be told at every start.
  if (!std::filesystem::remove(file, error)) return std::nullopt;
  // A file that existed but could not be read still counts as a failed write.
  return note.value_or(EndNote::kUnsaved);
}

namespace {

std::filesystem::path kept_aside_note(const std::filesystem::path& log_folder) {
  return log_folder / "kept-aside-at-end";
}

}  // namespace

bool mark_kept_aside_at_end(const std::filesystem::path& log_folder,
                            const std::filesystem::path& kept) {
  std::error_code error;
  std::filesystem::create_directories(log_folder, error);
  const std::string text = kept.string() + "\n";
  return write_private_file_atomic(kept_aside_note(log_folder), as_byte_view(text)).ok();
}

std::optional<std::filesystem::path> take_kept_aside_at_end(
    const std::filesystem::path& log_folder) {
  const auto file = kept_aside_note(log_folder);
  std::ifstream in(file);
  if (!in) return std::nullopt;
  std::string line;
  std::getline(in, line);
  in.close();
  std::error_code error;
  // A note that cannot be removed is not told, so only the start that removes it tells it; an
  // empty first line gives no path.
  if (!std::filesystem::remove(file, error) || line.empty()) return std::nullopt;
  return std::filesystem::path(line);
}

std::optional<std::filesystem::path> end_note_folder(app::App& app) {
  // The managed folders come first; otherwise they are worked out anew, and with neither no note
  // can be kept.
  if (const AppFolders* folders = app.state<AppFolders>()) return folders->logs;
  if (auto folders = app_folders()) return folders->logs;
  return std::nullopt;
}

app::CommandOutcome take_unsaved_end(app::CommandCall& call) {
  auto folder = end_note_folder(call.app());
  if (!folder.has_value()) return platform::Json();
  auto note = take_unsaved_end(*folder);
  auto kept = take_kept_aside_at_end(*folder);
  platform::Json said;
  if (note.has_value())
    said = platform::Json(*note == EndNote::kUnanswered ? "unanswered" : "unsaved");
  // Example: a failed write alone gives "unsaved"; with a kept copy at /k it gives {"note":
  // "unsaved", "keptAside": "/k"}, and a kept copy with no note gives "note" null.
  if (!kept.has_value()) return said;
  platform::Json reply = platform::Json::object();
  reply["note"] = std::move(said);
  reply["keptAside"] = kept->string();
  return reply;
}

}  // namespace tavro::windows
