#include "store/workspace_draft.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <system_error>
#include <utility>

#include "store/json_wellformed.hpp"
#include "store/sha256.hpp"
#include "tavro/common/atomic_file.hpp"
#include "tavro/common/sealed_container.hpp"
#include "tavro/common/storage_errors.hpp"
#include "tavro/common/utf8.hpp"
#include "tavro/common/uuid.hpp"

namespace tavro::store {
namespace {

// What tells one version of a sealed file from another without reading it all: an atomic
// replacement gives a new inode, a write in place a new change time, and every sealing a fresh
// nonce at the start and a new tag at the end. (Timestamps are only as fine as the kernel's
// clock tick; the nonce and tag are not.)
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};
  std::array<char, kSealedHeaderSize + kSealedNonceSize> head{};
  std::array<char, kSealedTagSize> tail{};

  bool operator==(const FileIdentity& other) const {
    const auto same = [](const timespec& a, const timespec& b) {
      return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    return device == other.device && inode == other.inode && size == other.size &&
           same(modified, other.modified) && same(changed, other.changed) && head == other.head &&
           tail == other.tail;
  }
};

std::optional<FileIdentity> identity_of(const std::filesystem::path& path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) return std::nullopt;
  struct Closer {
    int descriptor;
    ~Closer() { ::close(descriptor); }
  } closer{descriptor};
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  FileIdentity identity{status.st_dev, status.st_ino, status.st_size, status.st_mtim,
                        status.st_ctim};
  const auto head_size = static_cast<off_t>(identity.head.size());
  const auto tail_size = static_cast<off_t>(identity.tail.size());
  if (status.st_size < head_size + tail_size) return std::nullopt;
  if (::pread(descriptor, identity.head.data(), identity.head.size(), 0) != head_size ||
      ::pread(descriptor, identity.tail.data(), identity.tail.size(), status.st_size - tail_size) !=
          tail_size) {
    return std::nullopt;
  }
  return identity;
}

// The text this program last wrote to, or read from, each draft file, with its revision, the
// identity the file had then and a digest of the key it was sealed with, and the patches that
// led to it. While the file still has that identity and the keychain that key, a save knows the
// stored revision and text without opening and hashing tens of megabytes (which it would
// otherwise do every 2 s while an answer streams), and a window that holds an earlier revision
// is given only the patches since. Any other file (replaced, changed or removed since), or a
// key gone or changed, is read as before. Used only under the store lock.
class DraftCache {
 public:
  // A patch and the revision it was applied to.
  struct Step {
    std::string from;
    DraftPatch patch;
  };
  struct Entry {
    FileIdentity identity;
    Sha256Digest key;
    std::string revision;
    std::string text;
    std::deque<Step> steps;
    std::size_t step_bytes = 0;
    // The file holds what this program wrote (rather than what it found there): a save that
    // meets another revision then met another window's save, not another program's change.
    bool written_here = false;
    // The file is gone since (a cleanup or a synchronising program removed it); the entry says
    // what it held, so that it can be written again.
    bool removed = false;
  };

  // The entry of the file while it still is what this program wrote or read.
  Entry* unchanged(const std::filesystem::path& path, const std::optional<Sha256Digest>& key) {
    const auto known = entries_.find(path);
    if (known == entries_.end() || known->second.removed) return nullptr;
    const auto identity = identity_of(path);
    if (!identity && absent(path)) {
      known->second.removed = true;
      return nullptr;
    }
    if (!identity || !key || !(known->second.identity == *identity) || known->second.key != *key) {
      entries_.erase(known);
      return nullptr;
    }
    return &known->second;
  }

  // What the file held when it was removed, while nothing is in its place.
  Entry* removed(const std::filesystem::path& path) {
    const auto known = entries_.find(path);
    if (known == entries_.end() || !known->second.removed) return nullptr;
    if (!absent(path)) {
      entries_.erase(known);
      return nullptr;
    }
    return &known->second;
  }

  // Remembers the text now in the file, and returns its entry; when the file's identity cannot
  // be taken, the text is held for this one use only.
  Entry* keep(const std::filesystem::path& path, const std::optional<Sha256Digest>& key,
              std::string revision, std::string text, bool written_here) {
    Entry entry{{}, {}, std::move(revision), std::move(text)};
    entry.written_here = written_here;
    const auto identity = identity_of(path);
    if (!identity || !key) {
      entries_.erase(path);
      once_ = std::move(entry);
      return &once_;
    }
    entry.identity = *identity;
    entry.key = *key;
    return &entries_.insert_or_assign(path, std::move(entry)).first->second;
  }

  // The entry's text was patched and written: its file has a new identity.
  void patched(const std::filesystem::path& path, Entry& entry, std::string revision,
               DraftPatch patch) {
    const auto identity = identity_of(path);
    if (!identity) {
      entries_.erase(path);
      return;
    }
    entry.identity = *identity;
    entry.written_here = true;
    entry.removed = false;
    entry.step_bytes += patch.insert.size();
    entry.steps.push_back(Step{entry.revision, std::move(patch)});
    entry.revision = std::move(revision);
    while (entry.steps.size() > kStepLimit || entry.step_bytes > kStepBytes) {
      entry.step_bytes -= entry.steps.front().patch.insert.size();
      entry.steps.pop_front();
    }
  }

  void forget(const std::filesystem::path& path) { entries_.erase(path); }

 private:
  static bool absent(const std::filesystem::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) != 0 && errno == ENOENT;
  }

  // A window is given the patches of the last saves only; further behind, it reads the text.
  static constexpr std::size_t kStepLimit = 64;
  static constexpr std::size_t kStepBytes = 8 * 1024 * 1024;
  std::map<std::filesystem::path, Entry> entries_;
  Entry once_;
};

DraftCache& draft_cache() {
  static DraftCache cache;
  return cache;
}

// The cache belongs to the files, not to one StoreLock object: tests run several.
std::mutex& draft_cache_mutex() {
  static std::mutex mutex;
  return mutex;
}

// The digest of the workspace key as the keychain holds it now, never creating one.
std::optional<Sha256Digest> current_key_digest(StoreLockGuard& held, const StoreAccess& access) {
  auto key = store_key(held, access, /*allow_creation=*/false);
  if (!key) return std::nullopt;
  return sha256(ByteView(key->data(), key->size()));
}

// The stored draft as the cache holds it; when the cache does not know the file, read from it
// (whose failures are the caller's) and kept. Nothing when no draft is stored.
Result<DraftCache::Entry*> cached_draft(StoreLockGuard& held, const StoreAccess& access,
                                        const std::filesystem::path& path) {
  auto key = current_key_digest(held, access);
  if (auto* entry = draft_cache().unchanged(path, key)) return entry;
  auto stored = read_store_file(held, access, store_names::kWorkspace);
  if (!stored) return std::move(stored).error();
  if (!stored->has_value()) return static_cast<DraftCache::Entry*>(nullptr);
  std::string text = std::move(**stored);
  std::string revision = workspace_revision(as_byte_view(text));
  // Reading the file needed the key, so the keychain holds one now.
  return draft_cache().keep(path, current_key_digest(held, access), std::move(revision),
                            std::move(text), /*written_here=*/false);
}

// The draft read ahead of the first load (read_draft_ahead), with the identity its file had
// before it was read and the digest of the key then. Used only under the store lock.
struct AheadRead {
  std::filesystem::path path;
  FileIdentity identity;
  Sha256Digest key;
  std::string text;
};

std::optional<AheadRead>& ahead_read() {
  static std::optional<AheadRead> read;
  return read;
}

// The text read ahead for `path`, taken (it is given once), while the file still has the
// identity it had then and the keychain the same key: what reading the file now would give.
std::optional<std::string> take_ahead_read(StoreLockGuard& held, const StoreAccess& access,
                                           const std::filesystem::path& path) {
  const std::lock_guard guard(draft_cache_mutex());
  auto read = std::exchange(ahead_read(), std::nullopt);
  if (!read || read->path != path) return std::nullopt;
  const auto identity = identity_of(path);
  if (!identity || !(*identity == read->identity)) return std::nullopt;
  const auto key = current_key_digest(held, access);
  if (!key || *key != read->key) return std::nullopt;
  return std::move(read->text);
}

// A save based on another revision than the stored one: another window of this program saved
// in between when the file is still what this program wrote; otherwise another program changed,
// replaced or removed it (a synchronised folder putting back an older copy).
NativeError conflict_with(const DraftCache::Entry* current) {
  if (current != nullptr && current->written_here) return workspace_conflict_error();
  return workspace_changed_outside_error();
}

// Keeps the stored draft, which opened, as the last good copy beside it before a save replaces
// it: a second name for the same file, put in place in one rename, so the copy is whole, as
// private as the draft, and costs no copying. Where the file system has no second names, the
// bytes are copied. Best effort: a save is never refused for want of the copy.
void keep_previous(const std::filesystem::path& file) {
  const auto folder = file.parent_path();
  const auto previous = folder / kPreviousDraftName;
  const auto name = new_uuid_v4_text();
  if (!name) return;
  const auto temporary = folder / (".tavro-" + *name + ".tmp");
  if (::link(file.c_str(), temporary.c_str()) == 0) {
    if (::rename(temporary.c_str(), previous.c_str()) != 0) ::unlink(temporary.c_str());
    return;
  }
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad() || bytes.size() < kSealedHeaderSize) return;
  (void)write_private_file_atomic(previous, as_byte_view(bytes));
}

}  // namespace

NativeError workspace_invalid_error() {
  return native_error("WORKSPACE_INVALID", "Der Entwurf ist ungültig oder überschreitet 64 MB.");
}

NativeError workspace_conflict_error() {
  return native_error("WORKSPACE_CONFLICT",
                      "Der Entwurf wurde in einem anderen Tavro-Fenster geändert. Lade den "
                      "aktuellen Stand, bevor du erneut speicherst.");
}

NativeError workspace_changed_outside_error() {
  return native_error("WORKSPACE_CHANGED_OUTSIDE",
                      "Die gespeicherte Datei des Arbeitsbereichs wurde außerhalb von Tavro "
                      "geändert. Lade den aktuellen Stand, bevor du erneut speicherst.");
}

std::string workspace_revision(ByteView bytes) { return sha256_hex(sha256(bytes)); }

Status check_draft(std::string_view data) {
  if (data.size() > kDraftLimit || !is_well_formed_json(data)) return workspace_invalid_error();
  return Ok{};
}

Result<std::optional<std::string>> load_draft(StoreLock& lock, const StoreAccess& access) {
  auto held = native_state_error(lock);
  if (!held) return std::move(held).error();
  if (auto path = store_file_path(access, store_names::kWorkspace)) {
    if (auto text = take_ahead_read(*held, access, *path)) {
      return std::optional<std::string>(std::move(*text));
    }
  }
  return read_store_file(*held, access, store_names::kWorkspace);
}

void read_draft_ahead(StoreLock& lock, const StoreAccess& access) {
  auto held = native_state_error(lock);
  if (!held) return;
  auto path = store_file_path(access, store_names::kWorkspace);
  std::error_code error;
  // Nothing stored: no keychain access, as for load_draft.
  if (!path || !std::filesystem::exists(*path, error)) return;
  // Taken before reading: a file replaced meanwhile then no longer matches what was read.
  const auto identity = identity_of(*path);
  if (!identity) return;
  // A failure is the first load's to meet and say, as it would have without this read.
  auto stored = read_store_file(*held, access, store_names::kWorkspace);
  if (!stored || !stored->has_value()) return;
  const auto key = current_key_digest(*held, access);
  if (!key) return;
  const std::lock_guard guard(draft_cache_mutex());
  ahead_read() = AheadRead{*path, *identity, *key, std::move(**stored)};
}

namespace {

// Runs `work` with the store lock held, on the draft as the cache knows it (nullptr when none is
// stored); the preparation's failures are the operation's.
template <class Work>
auto with_cached_draft(StoreLock& lock, const StoreAccess& access, Work work)
    -> decltype(work(std::declval<StoreLockGuard&>(), std::declval<const std::filesystem::path&>(),
                     std::declval<DraftCache::Entry*>())) {
  auto held = native_state_error(lock);
  if (!held) return std::move(held).error();
  auto path = store_file_path(access, store_names::kWorkspace);
  if (!path) return std::move(path).error();
  const std::lock_guard guard(draft_cache_mutex());
  auto current = cached_draft(*held, access, *path);
  if (!current) return std::move(current).error();
  return work(*held, *path, *current);
}

}  // namespace

Result<std::string> save_draft(StoreLock& lock, const StoreAccess& access, std::string_view data,
                               const std::optional<std::string>& expected_revision,
                               const AnnounceSave& announce) {
  return with_cached_draft(
      lock, access,
      [&](StoreLockGuard& held, const std::filesystem::path& path,
          DraftCache::Entry* current) -> Result<std::string> {
        const std::string revision = workspace_revision(as_byte_view(data));
        if (current != nullptr) {
          // The same text: nothing to write.
          if (current->revision == revision) return revision;
          // Compared byte for byte: a revision in upper-case hex is not the same revision.
          if (!expected_revision || *expected_revision != current->revision) {
            return conflict_with(current);
          }
        } else if (expected_revision) {
          // The file is gone (a cleanup or a synchronising program removed it): with nothing
          // there, nothing is overwritten, and the save writes it afresh. Only when the file
          // last held a later save of another window does the save conflict, as it would have.
          if (const auto* gone = draft_cache().removed(path);
              gone != nullptr && gone->revision != *expected_revision &&
              gone->revision != revision) {
            return conflict_with(gone);
          }
        }

        if (current != nullptr) keep_previous(path);
        if (auto written = write_store_file(held, access, store_names::kWorkspace, data);
            !written) {
          draft_cache().forget(path);
          return std::move(written).error();
        }
        draft_cache().keep(path, current_key_digest(held, access), revision, std::string(data),
                           /*written_here=*/true);
        if (auto announced = announce(); !announced) return std::move(announced).error();
        return revision;
      });
}

Result<std::string> save_draft_patch(StoreLock& lock, const StoreAccess& access,
                                     const DraftPatch& patch, const std::string& expected_revision,
                                     const AnnounceSave& announce) {
  return with_cached_draft(
      lock, access,
      [&](StoreLockGuard& held, const std::filesystem::path& path,
          DraftCache::Entry* entry) -> Result<std::string> {
        // A file removed since is written afresh from what it held, patched.
        const bool rewrite = entry == nullptr;
        if (rewrite) entry = draft_cache().removed(path);
        if (entry == nullptr || entry->revision != expected_revision) {
          return conflict_with(entry);
        }
        std::string& text = entry->text;
        const auto range = patched_range(text, patch);
        if (!range || !is_valid_utf8(patch.insert) ||
            text.size() - (range->last - range->first) + patch.insert.size() > kDraftLimit) {
          return workspace_invalid_error();
        }
        // Patched in place and put back should the patched text not be stored: the text stays
        // what the file holds.
        std::string removed = text.substr(range->first, range->last - range->first);
        text.replace(range->first, removed.size(), patch.insert);
        const auto put_back = [&] { text.replace(range->first, patch.insert.size(), removed); };
        if (!is_well_formed_json(text)) {
          put_back();
          return workspace_invalid_error();
        }
        std::string revision = workspace_revision(as_byte_view(text));
        if (revision == entry->revision && !rewrite) return revision;

        if (!rewrite) keep_previous(path);
        // A failed write leaves the file as it was (should it have changed after all, its
        // identity tells the next save).
        if (auto written = write_store_file(held, access, store_names::kWorkspace, text);
            !written) {
          put_back();
          return std::move(written).error();
        }
        draft_cache().patched(path, *entry, revision, patch);
        if (auto announced = announce(); !announced) return std::move(announced).error();
        return revision;
      });
}

namespace {

// A stored file that does not open as a draft and stays so until something replaces it: damaged,
// not a file at all, or sealed under a key the keychain no longer holds.
bool is_unusable(const NativeError& error) {
  return error.code == "STORE_INVALID" || error.code == "STORE_AUTHENTICATION" ||
         error.code == "STORE_DATA_INVALID" || error.code == "STORE_SIZE" ||
         error.code == "STORE_NOT_FILE" || error.code == "WORKSPACE_KEY_MISSING";
}

bool exists_at(const std::filesystem::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

}  // namespace

Result<std::optional<std::filesystem::path>> set_aside_draft(
    StoreLock& lock, const StoreAccess& access, const std::optional<std::string>& unusable_revision,
    const AnnounceSave& announce) {
  auto held = native_state_error(lock);
  if (!held) return std::move(held).error();
  auto path = store_file_path(access, store_names::kWorkspace);
  if (!path) return std::move(path).error();
  const std::lock_guard guard(draft_cache_mutex());
  auto stored = read_store_file(*held, access, store_names::kWorkspace);
  std::string_view prefix = "workspace-damaged";
  if (stored) {
    if (!stored->has_value()) return std::optional<std::filesystem::path>();
    const std::string revision = workspace_revision(as_byte_view(**stored));
    std::fill(stored->value().begin(), stored->value().end(), '\0');
    if (!unusable_revision || *unusable_revision != revision) {
      return workspace_changed_outside_error();
    }
  } else if (!is_unusable(stored.error())) {
    return std::move(stored).error();
  } else if (stored.error().code == "WORKSPACE_KEY_MISSING") {
    prefix = "workspace-keyless";
  }

  auto kept = move_store_file_aside(*path, prefix);
  if (!kept) return std::move(kept).error();
  draft_cache().forget(*path);
  if (auto announced = announce(); !announced) return std::move(announced).error();
  return std::optional(std::move(*kept));
}

Result<ReplacedDraft> replace_draft(StoreLock& lock, const StoreAccess& access,
                                    std::string_view data, const AnnounceSave& announce) {
  auto held = native_state_error(lock);
  if (!held) return std::move(held).error();
  auto path = store_file_path(access, store_names::kWorkspace);
  if (!path) return std::move(path).error();
  const std::lock_guard guard(draft_cache_mutex());
  // The copy set aside must stay readable: without its key, a new key would be made for the
  // student's version and the copy lost for good.
  auto key = find_workspace_key(*held, access.keychain);
  if (!key) return std::move(key).error();
  std::optional<std::filesystem::path> kept;
  if (exists_at(*path)) {
    if (!key->has_value()) return workspace_key_missing_error();
    auto moved = move_store_file_aside(*path, "workspace-replaced");
    if (!moved) return std::move(moved).error();
    kept = std::move(*moved);
  }
  draft_cache().forget(*path);
  const std::string revision = workspace_revision(as_byte_view(data));
  if (auto written = write_store_file(*held, access, store_names::kWorkspace, data); !written) {
    // The other copy goes back where it was, unless something took its place meanwhile.
    if (kept && !exists_at(*path)) (void)::rename(kept->c_str(), path->c_str());
    return std::move(written).error();
  }
  draft_cache().keep(*path, current_key_digest(*held, access), revision, std::string(data),
                     /*written_here=*/true);
  if (auto announced = announce(); !announced) return std::move(announced).error();
  return ReplacedDraft{revision, std::move(kept)};
}

Result<std::optional<std::string>> read_previous_draft(StoreLock& lock, const StoreAccess& access) {
  auto held = native_state_error(lock);
  if (!held) return std::move(held).error();
  return read_store_file_copy(*held, access, kPreviousDraftName, store_names::kWorkspace);
}

Result<std::optional<DraftChanges>> load_draft_changes(StoreLock& lock, const StoreAccess& access,
                                                       std::string_view since) {
  return with_cached_draft(
      lock, access,
      [&](StoreLockGuard&, const std::filesystem::path&,
          const DraftCache::Entry* entry) -> Result<std::optional<DraftChanges>> {
        if (entry == nullptr) return std::optional<DraftChanges>();
        DraftChanges changes{entry->revision, {}, std::nullopt};
        if (since == entry->revision) return std::optional(std::move(changes));
        const auto& steps = entry->steps;
        const auto from =
            std::find_if(steps.begin(), steps.end(),
                         [&](const DraftCache::Step& step) { return step.from == since; });
        if (from == steps.end()) {
          changes.text = entry->text;
        } else {
          for (auto step = from; step != steps.end(); ++step)
            changes.patches.push_back(step->patch);
        }
        return std::optional(std::move(changes));
      });
}

}  // namespace tavro::store
