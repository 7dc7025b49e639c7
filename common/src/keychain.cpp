/*
 * Makes a keychain entry under the fixed service name for an account, and reports an empty account
 * as keychain unavailable.
 */
#include "tavro/common/keychain.hpp"

#include "tavro/common/storage_errors.hpp"

namespace tavro {

Result<KeychainEntry> Keychain::open(std::string_view account) {
  if (account.empty()) return keychain_unavailable_error();
  return KeychainEntry(kKeychainService, account);
}

}  // namespace tavro
