#include "store/workspace_draft.hpp"

#include "store/json_wellformed.hpp"
#include "store/sha256.hpp"

namespace tavro::store {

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

  auto stored = read_store_file(*held, access, store_names::kWorkspace);
  if (!stored) return std::move(stored).error();

  if (stored->has_value()) {
    const std::string& current = **stored;
    if (current == data) return workspace_revision(as_byte_view(data));
    // Compared byte for byte: a revision in upper-case hex is not the same revision.
    if (!expected_revision || *expected_revision != workspace_revision(as_byte_view(current))) {
      return workspace_conflict_error();
    }
  } else if (expected_revision) {
    return workspace_conflict_error();
  }

  if (auto written = write_store_file(*held, access, store_names::kWorkspace, data); !written) {
    return std::move(written).error();
  }
  if (auto announced = announce(); !announced) return std::move(announced).error();
  return workspace_revision(as_byte_view(data));
}

}  // namespace tavro::store
