// The workspace draft: one JSON text of at most 64 MiB kept sealed in "workspace.enc". Saves
// carry the revision (SHA-256 hex of the text) they were based on, so one window never
// silently overwrites what another window saved in between.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/draft_patch.hpp"
#include "tavro/common/native_error.hpp"
#include "tavro/common/result.hpp"
#include "tavro/common/secret_bytes.hpp"
#include "tavro/common/store_file.hpp"
#include "tavro/common/workspace_key.hpp"

namespace tavro::store {

inline constexpr std::size_t kDraftLimit = 67'108'864;
inline constexpr std::string_view kWorkspaceUpdatedEvent = "tavro:workspace-updated";
// The stored draft as it was before the newest save, kept beside it (sealed as "workspace.enc")
// so that a draft damaged since can be taken back to its last good state.
inline constexpr std::string_view kPreviousDraftName = "workspace.enc.prev";

NativeError workspace_invalid_error();
// The stored draft moved on since the caller's revision: another window saved in between.
NativeError workspace_conflict_error();
// The stored draft moved on since the caller's revision, not by a save of this program: another
// program changed, replaced or removed the file.
NativeError workspace_changed_outside_error();

// 64 lower-case hexadecimal digits of the SHA-256 of the bytes.
std::string workspace_revision(ByteView bytes);

// The checks made before any store access: at most kDraftLimit bytes and exactly one
// well-formed JSON value; WORKSPACE_INVALID otherwise.
Status check_draft(std::string_view data);

// The stored draft, nothing when no draft was ever saved (then no keychain access is made). The
// first load after read_draft_ahead takes the text read then, while the file and the key are
// still the ones it was read with.
Result<std::optional<std::string>> load_draft(StoreLock& lock, const StoreAccess& access);

// Reads the stored draft for the next load_draft, so that it need not open it: at start, while
// the windows come up, rather than when the workspace window's page asks (a large draft takes
// half a second to read and decrypt). Failures are left for that load to meet; nothing is read
// when no draft is stored (then no keychain access is made).
void read_draft_ahead(StoreLock& lock, const StoreAccess& access);

// Told, under the store lock, that a save wrote the file; its failure fails the save although
// the file is written.
using AnnounceSave = std::function<Status()>;

// Saves `data` unless the stored draft moved on since `expected_revision`; replies the
// revision of what is stored afterwards. Identical text writes nothing and announces nothing
// whatever the expected revision. WORKSPACE_CONFLICT (another window saved) and
// WORKSPACE_CHANGED_OUTSIDE (another program changed the file) leave the file as it was; a stored
// file that cannot be read fails the save and is never overwritten. A file removed since (by a
// cleanup or a synchronising program) is written afresh: with nothing there nothing is
// overwritten; only when it last held another window's later save is that a conflict. The draft
// the save replaces is kept as kPreviousDraftName first.
Result<std::string> save_draft(StoreLock& lock, const StoreAccess& access, std::string_view data,
                               const std::optional<std::string>& expected_revision,
                               const AnnounceSave& announce);

// Saves the stored draft changed by `patch`, when it is still at `expected_revision`; the rules
// of save_draft hold for the patched text. A file removed since this program last wrote or read
// it at that revision is written afresh, patched (an empty patch writes it again as it was). A
// patch whose range lies outside the stored text or splits a character, or that leaves no
// well-formed draft, is WORKSPACE_INVALID.
Result<std::string> save_draft_patch(StoreLock& lock, const StoreAccess& access,
                                     const DraftPatch& patch, const std::string& expected_revision,
                                     const AnnounceSave& announce);

// Moves a stored draft that cannot be used aside, so that the student can start afresh or put a
// backup in its place: a file that does not open as a draft (STORE_INVALID, STORE_AUTHENTICATION,
// STORE_DATA_INVALID, STORE_SIZE, STORE_NOT_FILE, or WORKSPACE_KEY_MISSING: sealed under a key the
// keychain no longer holds), or one that opens and has `unusable_revision` (a draft the page
// could not take). It is renamed, never replaced nor replacing anything, to
// "workspace-damaged-<UTC date>-<time>[-n].enc" ("workspace-keyless-…" when its key is missing)
// next to "workspace.enc"; replies that path, or nothing when no draft is stored. A draft that
// opens and is not the unusable one is WORKSPACE_CHANGED_OUTSIDE (read it again);
// KEYCHAIN_UNAVAILABLE and FILE_IO are returned as they are: the file may well be readable once
// they pass. `announce` is told after the move.
Result<std::optional<std::filesystem::path>> set_aside_draft(
    StoreLock& lock, const StoreAccess& access, const std::optional<std::string>& unusable_revision,
    const AnnounceSave& announce);

// The student's version made the stored draft in one step, whatever is stored now (a copy another
// program put back): that file is moved aside first as
// "workspace-replaced-<UTC date>-<time>[-n].enc", never overwritten. Replies the new revision and
// where the other copy is kept (nothing when none was stored). A key missing from the keychain
// while a file is stored is WORKSPACE_KEY_MISSING (the copy would become unreadable); a failed
// write puts the other copy back.
struct ReplacedDraft {
  std::string revision;
  std::optional<std::filesystem::path> kept;
};
Result<ReplacedDraft> replace_draft(StoreLock& lock, const StoreAccess& access,
                                    std::string_view data, const AnnounceSave& announce);

// The last good draft kept before the newest save (kPreviousDraftName), nothing when none is
// kept; failures as read_store_file's.
Result<std::optional<std::string>> read_previous_draft(StoreLock& lock, const StoreAccess& access);

// What a window holding revision `since` needs to hold the stored draft: the patches saved
// since, in order (none when it is still stored), or the stored text itself when they are not
// known here. Nothing when no draft is stored.
struct DraftChanges {
  std::string revision;
  std::vector<DraftPatch> patches;
  std::optional<std::string> text;
};
Result<std::optional<DraftChanges>> load_draft_changes(StoreLock& lock, const StoreAccess& access,
                                                       std::string_view since);

}  // namespace tavro::store
