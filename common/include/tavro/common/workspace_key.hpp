// The 32-byte key under which the store files and origin tokens are sealed. It lives in the
// keychain (account "workspace-aes256-key") as 44 characters of canonical base64, is created
// once, and is never replaced or deleted: an unusable stored value fails every use and stays.
#pragma once

#include <optional>

#include "tavro/common/keychain.hpp"
#include "tavro/common/result.hpp"
#include "tavro/common/secret_bytes.hpp"
#include "tavro/common/state_lock.hpp"

namespace tavro {

// The store lock guards nothing but the right to touch the store files and the workspace key;
// holding it is the point. Its owner keeps a StoreLock; a StoreLockGuard proves it is held.
struct StoreLockToken {};
using StoreLock = StateLock<StoreLockToken>;
using StoreLockGuard = StateGuard<StoreLockToken>;

// With the store lock held: the key, created when missing and `allow_creation` is set, or
// KEYCHAIN_UNAVAILABLE. Holding the lock keeps two callers from both finding the item missing
// and creating two different keys.
Result<SecretBytes> get_workspace_key(StoreLockGuard& held, Keychain& keychain,
                                      bool allow_creation);

// With the store lock held: the key as the keychain holds it, std::nullopt when it holds none;
// never creates one. An unusable stored value, or a keychain that does not answer, is
// KEYCHAIN_UNAVAILABLE.
Result<std::optional<SecretBytes>> find_workspace_key(StoreLockGuard& held, Keychain& keychain);

// Takes the store lock (NATIVE_STATE when it is broken), reads the key under it and releases
// the lock before returning.
Result<SecretBytes> workspace_key_locked(StoreLock& store_lock, Keychain& keychain,
                                         bool allow_creation);

}  // namespace tavro
