/*
 * Creates, stores and loads the bridge's symmetric key and seals or opens messages with it. The
 * key lives in the keychain as base64 text under kBridgeKeyAccount, and loading accepts it only if
 * it decodes to exactly kBridgeKeySize bytes. Every keychain or random-source failure reports the
 * keychain as unavailable.
 */
#include "tavro/common/bridge/bridge_key.hpp"

#include "tavro/common/base64.hpp"
#include "tavro/common/bridge/bridge_protocol.hpp"
#include "tavro/common/random.hpp"
#include "tavro/common/sealed_container.hpp"
#include "tavro/common/storage_errors.hpp"

namespace tavro::bridge {

Result<SecretBytes> new_bridge_key() {
  SecretBytes key(kBridgeKeySize);
  if (!fill_random(key)) return keychain_unavailable_error();
  return key;
}

Status store_bridge_key(Keychain& keychain, ByteView key) {
  auto entry = keychain.open(kBridgeKeyAccount);
  if (!entry) return keychain_unavailable_error();
  const SecretText text = base64_encode_secret(key);
  if (!keychain.store(*entry, text.view())) return keychain_unavailable_error();
  return Ok{};
}

Result<SecretBytes> load_bridge_key(Keychain& keychain) {
  auto entry = keychain.open(kBridgeKeyAccount);
  if (!entry) return keychain_unavailable_error();
  auto stored = keychain.read(*entry);
  // Both a failed read and an entry with no stored value count as unavailable.
  if (!stored || !stored->has_value()) return keychain_unavailable_error();
  SecretBytes key;
  if (!base64_decode_into((*stored)->view(), key) || key.size() != kBridgeKeySize) {
    return keychain_unavailable_error();
  }
  return key;
}

Result<std::vector<std::uint8_t>> seal_bridge_message(ByteView plaintext, ByteView key) {
  // Sealing and opening pass the same associated data constant, so a message sealed here must be
  // opened by open_bridge_message.
  return seal_container(plaintext, key, as_byte_view(kBridgeAssociatedData));
}

Result<SecretBytes> open_bridge_message(ByteView container, ByteView key) {
  return open_container(container, key, as_byte_view(kBridgeAssociatedData));
}

}  // namespace tavro::bridge
