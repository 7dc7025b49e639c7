// What the last end could not store: when a page's last write failed as the program ended, a
// small note is left beside the diagnostic log (never in the store's folder, which may be the
// very thing that failed), and the next start tells the student once.
#pragma once

#include <filesystem>
#include <optional>

#include "lib/app.hpp"
#include "lib/command.hpp"

namespace tavro::windows {

// The note's file in `log_folder`.
std::filesystem::path unsaved_end_note(const std::filesystem::path& log_folder);
// Leaves the note; false when it could not be written (the log entry still says it).
bool mark_unsaved_end(const std::filesystem::path& log_folder);
// Whether the note was there; it is removed, so the next start says nothing again.
bool take_unsaved_end(const std::filesystem::path& log_folder);

// The log folder of this program (the managed AppFolders when there are any).
std::optional<std::filesystem::path> end_note_folder(app::App& app);

// Command `take_unsaved_end`: no arguments; true once after an end whose last write failed.
app::CommandOutcome take_unsaved_end(app::CommandCall& call);

}  // namespace tavro::windows
