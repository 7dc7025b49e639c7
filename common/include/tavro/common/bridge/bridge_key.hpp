// The bridge key and the sealing of bridge messages. The application makes a new key at each
// start and stores it in the keychain; the host only reads it. Messages in both directions
// are sealed containers with the bridge's own associated data, so nothing sealed for another
// use (or under an earlier run's key) opens here.
#pragma once

#include <cstdint>
#include <vector>

#include "tavro/common/keychain.hpp"
#include "tavro/common/result.hpp"
#include "tavro/common/secret_bytes.hpp"

namespace tavro::bridge {

// 32 fresh random bytes, or KEYCHAIN_UNAVAILABLE when the system has none to give.
Result<SecretBytes> new_bridge_key();

// Stores the key as canonical base64, replacing any earlier value; KEYCHAIN_UNAVAILABLE.
Status store_bridge_key(Keychain& keychain, ByteView key);

// The stored key; KEYCHAIN_UNAVAILABLE when the item is missing or unreadable, not canonical
// base64, or not 32 bytes.
Result<SecretBytes> load_bridge_key(Keychain& keychain);

Result<std::vector<std::uint8_t>> seal_bridge_message(ByteView plaintext, ByteView key);
Result<SecretBytes> open_bridge_message(ByteView container, ByteView key);

}  // namespace tavro::bridge
