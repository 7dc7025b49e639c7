/*
 * Reads, or on request creates, the workspace key that the keychain entry holds as base64. The
 * unused lock-guard parameter means a caller must already hold the store lock.
 * workspace_key_locked obtains that guard and delegates to get_workspace_key, which calls
 * find_workspace_key. Every keychain or decoding failure is reported as
 * keychain_unavailable_error.
 */
#include "tavro/common/workspace_key.hpp"

#include "tavro/common/base64.hpp"
#include "tavro/common/random.hpp"
#include "tavro/common/sealed_container.hpp"
#include "tavro/common/storage_errors.hpp"

namespace tavro {

// Returns an error when the entry cannot be opened or read or holds a malformed value. It returns
// an empty optional when nothing is stored, and the key otherwise.
Result<std::optional<SecretBytes>> find_workspace_key(StoreLockGuard& /*held*/,
                                                      Keychain& keychain) {
  auto entry = keychain.open(keychain_accounts::kWorkspaceKey);
  if (!entry) return keychain_unavailable_error();

  auto stored = keychain.read(*entry);
  if (!stored) return keychain_unavailable_error();
  // A missing value is not an error, which lets get_workspace_key decide whether to create one.
  if (!stored->has_value()) return std::optional<SecretBytes>();

  // Anything but the canonical encoding of exactly 32 bytes is unusable; it is left as it is.
  SecretBytes key;
  if (!base64_decode_into(stored->value().view(), key) || key.size() != kSealKeySize) {
    return keychain_unavailable_error();
  }
  return std::optional<SecretBytes>(std::move(key));
}

Result<SecretBytes> get_workspace_key(StoreLockGuard& held, Keychain& keychain,
                                      bool allow_creation) {
  auto found = find_workspace_key(held, keychain);
  if (!found) return std::move(found).error();
  // An existing key is returned whatever allow_creation says.
  if (found->has_value()) return std::move(**found);
  if (!allow_creation) return keychain_unavailable_error();

  auto entry = keychain.open(keychain_accounts::kWorkspaceKey);
  if (!entry) return keychain_unavailable_error();

  // The new key is returned only after the keychain has stored it. If the store fails, the key is
  // dropped and the caller sees an error.
  SecretBytes key(kSealKeySize);
  if (!fill_random(key)) return keychain_unavailable_error();
  const SecretText encoded = base64_encode_secret(key);
  if (!keychain.store(*entry, encoded.view())) return keychain_unavailable_error();
  return key;
}

Result<SecretBytes> workspace_key_locked(StoreLock& store_lock, Keychain& keychain,
                                         bool allow_creation) {
  // The failure from obtaining the guard is returned unchanged, and the keychain is not touched.
  auto held = native_state_error(store_lock);
  if (!held) return std::move(held).error();
  return get_workspace_key(*held, keychain, allow_creation);
}

}  // namespace tavro
