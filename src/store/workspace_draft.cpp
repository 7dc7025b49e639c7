#include "store/workspace_draft.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <map>
#include <mutex>

#include "store/json_wellformed.hpp"
#include "store/sha256.hpp"
#include "tavro/common/sealed_container.hpp"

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

// The revision of the text this program last wrote to each draft file, with the identity the
// file had right after and a digest of the key it was sealed with. While the file still has that
// identity and the keychain that key, a save knows the stored revision without opening and
// hashing tens of megabytes, which it would otherwise do every 2 s while an answer streams. Any
// other file (replaced, changed or removed since), or a key gone or changed, is read as before.
class WrittenDrafts {
 public:
  struct Written {
    FileIdentity identity;
    Sha256Digest key;
    std::string revision;
  };

  std::optional<Written> unchanged(const std::filesystem::path& path) {
    const auto identity = identity_of(path);
    const std::lock_guard guard(mutex_);
    const auto known = drafts_.find(path);
    if (!identity || known == drafts_.end() || !(known->second.identity == *identity)) {
      return std::nullopt;
    }
    return known->second;
  }

  void wrote(const std::filesystem::path& path, const Sha256Digest& key,
             const std::string& revision) {
    const auto identity = identity_of(path);
    const std::lock_guard guard(mutex_);
    if (identity) {
      drafts_.insert_or_assign(path, Written{*identity, key, revision});
    } else {
      drafts_.erase(path);
    }
  }

  void forget(const std::filesystem::path& path) {
    const std::lock_guard guard(mutex_);
    drafts_.erase(path);
  }

 private:
  std::mutex mutex_;
  std::map<std::filesystem::path, Written> drafts_;
};

WrittenDrafts& written_drafts() {
  static WrittenDrafts drafts;
  return drafts;
}

// The digest of the workspace key as the keychain holds it now, never creating one.
std::optional<Sha256Digest> current_key_digest(StoreLockGuard& held, const StoreAccess& access) {
  auto key = get_workspace_key(held, access.keychain, /*allow_creation=*/false);
  if (!key) return std::nullopt;
  return sha256(ByteView(key->data(), key->size()));
}

// The revision of the stored draft, from what this program wrote when the file and the key are
// still those, else read from the file (whose failures are the save's); std::nullopt when none
// is stored.
Result<std::optional<std::string>> stored_revision(
    StoreLockGuard& held, const StoreAccess& access,
    const std::optional<std::filesystem::path>& path) {
  if (path) {
    if (auto known = written_drafts().unchanged(*path)) {
      if (current_key_digest(held, access) == known->key) return std::optional(known->revision);
    }
  }
  auto stored = read_store_file(held, access, store_names::kWorkspace);
  if (!stored) return std::move(stored).error();
  if (!stored->has_value()) return std::optional<std::string>();
  return std::optional(workspace_revision(as_byte_view(**stored)));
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

std::string workspace_revision(ByteView bytes) { return sha256_hex(sha256(bytes)); }

Status check_draft(std::string_view data) {
  if (data.size() > kDraftLimit || !is_well_formed_json(data)) return workspace_invalid_error();
  return Ok{};
}

Result<std::optional<std::string>> load_draft(StoreLock& lock, const StoreAccess& access) {
  auto held = native_state_error(lock);
  if (!held) return std::move(held).error();
  return read_store_file(*held, access, store_names::kWorkspace);
}

Result<std::string> save_draft(StoreLock& lock, const StoreAccess& access, std::string_view data,
                               const std::optional<std::string>& expected_revision,
                               const AnnounceSave& announce) {
  auto held = native_state_error(lock);
  if (!held) return std::move(held).error();

  const std::string revision = workspace_revision(as_byte_view(data));
  const auto located = store_file_path(access, store_names::kWorkspace);
  const auto path = located ? std::optional(*located) : std::nullopt;
  auto current = stored_revision(*held, access, path);
  if (!current) return std::move(current).error();

  if (current->has_value()) {
    // The same text: nothing to write.
    if (**current == revision) return revision;
    // Compared byte for byte: a revision in upper-case hex is not the same revision.
    if (!expected_revision || *expected_revision != **current) return workspace_conflict_error();
  } else if (expected_revision) {
    return workspace_conflict_error();
  }

  if (auto written = write_store_file(*held, access, store_names::kWorkspace, data); !written) {
    if (path) written_drafts().forget(*path);
    return std::move(written).error();
  }
  if (path) {
    if (auto key = current_key_digest(*held, access)) {
      written_drafts().wrote(*path, *key, revision);
    } else {
      written_drafts().forget(*path);
    }
  }
  if (auto announced = announce(); !announced) return std::move(announced).error();
  return revision;
}

}  // namespace tavro::store
