// What the last end could not store: when a page's last write failed as the program ended, or a
// page did not say within the bound that it had written, a small note is left beside the
// diagnostic log (never in the store's folder, which may be the very thing that failed), and
// the next start tells the student once.
#pragma once

#include <filesystem>
#include <optional>

#include "lib/app.hpp"
#include "lib/command.hpp"

namespace tavro::windows {

// What the note says of the last end.
enum class EndNote {
  kUnsaved,     // a page's last write failed: its last changes are not stored
  kUnanswered,  // a page's word never came: whether its last changes are stored is not known
};

// The note's file in `log_folder`.
std::filesystem::path unsaved_end_note(const std::filesystem::path& log_folder);
// Leaves the note; false when it could not be written (the log entry still says it). A note
// of a failed write that no start has told yet is not weakened to an unanswered one.
bool mark_unsaved_end(const std::filesystem::path& log_folder, EndNote note = EndNote::kUnsaved);
// The note, if there was one; it is removed, so the next start says nothing again.
std::optional<EndNote> take_unsaved_end(const std::filesystem::path& log_folder);

// As the program ended, the student's version was stored in place of a copy another program had
// put back, and that copy moved to `kept`: left beside the note for the next start to tell.
bool mark_kept_aside_at_end(const std::filesystem::path& log_folder,
                            const std::filesystem::path& kept);
// Where such a copy was kept, if the last end left that word; removed as it is taken.
std::optional<std::filesystem::path> take_kept_aside_at_end(
    const std::filesystem::path& log_folder);

// The log folder of this program (the managed AppFolders when there are any).
std::optional<std::filesystem::path> end_note_folder(app::App& app);

// Command `take_unsaved_end`: no arguments; once after an end that left a note, "unsaved" or
// "unanswered" (EndNote), else null; when the end also kept another program's copy aside,
// {"note": that or null, "keptAside": its path}.
app::CommandOutcome take_unsaved_end(app::CommandCall& call);

}  // namespace tavro::windows
