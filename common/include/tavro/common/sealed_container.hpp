// The one byte format for everything private that leaves process memory (store files, origin
// tokens, bridge messages): "TAVRO", the version byte 0x01, a fresh 12-byte nonce, the
// AES-256-GCM ciphertext and its 16-byte tag. The associated data names the use and is never
// stored, so a container made for one use does not open in another.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "tavro/common/result.hpp"
#include "tavro/common/secret_bytes.hpp"

namespace tavro {

inline constexpr std::size_t kSealedHeaderSize = 6;
inline constexpr std::size_t kSealedNonceSize = 12;
inline constexpr std::size_t kSealedTagSize = 16;
inline constexpr std::size_t kSealedOverhead =
    kSealedHeaderSize + kSealedNonceSize + kSealedTagSize;
inline constexpr std::size_t kSealKeySize = 32;
// GCM encrypts at most 2^32 − 2 blocks under one nonce: 2^36 − 32 bytes.
inline constexpr std::uint64_t kGcmPlaintextLimit = 68'719'476'704;

// Associated data of the uses that are not store files (those use their own file name).
namespace sealed_use {
inline constexpr std::string_view kFileOrigin = "file-origin-v1";
inline constexpr std::string_view kNativeBridge = "tavro-native-bridge-v1";
}  // namespace sealed_use

// KEYCHAIN_UNAVAILABLE (key not 32 bytes, no entropy) or STORE_ENCRYPT.
Result<std::vector<std::uint8_t>> seal_container(ByteView plaintext, ByteView key,
                                                 ByteView associated_data);

// Seals as seal_container does, handing the container to `sink` in pieces in order instead of
// building it whole; the sink's failure ends the sealing with that failure.
using SealedSink = std::function<Status(ByteView)>;
Status seal_container_to(ByteView plaintext, ByteView key, ByteView associated_data,
                         const SealedSink& sink);

// STORE_INVALID (too short, wrong header or version), KEYCHAIN_UNAVAILABLE (key not 32 bytes) or
// STORE_AUTHENTICATION. No plaintext is handed out unless the tag matched.
Result<SecretBytes> open_container(ByteView container, ByteView key, ByteView associated_data);

namespace detail {
// Seals under a caller-chosen nonce. A nonce used twice under one key gives away the
// authentication key, so this exists only for known-answer checks.
using SealNonce = std::array<std::uint8_t, kSealedNonceSize>;
Result<std::vector<std::uint8_t>> seal_container_with_nonce(ByteView plaintext, ByteView key,
                                                            ByteView associated_data,
                                                            const SealNonce& nonce);
Status seal_container_to_with_nonce(ByteView plaintext, ByteView key, ByteView associated_data,
                                    const SealNonce& nonce, const SealedSink& sink);
}  // namespace detail

}  // namespace tavro
