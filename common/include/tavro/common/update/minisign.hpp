// minisign key and signature files, read and checked with libsodium's Ed25519.
//
// A public-key file is an untrusted comment line and one base64 line ("Ed", 8-byte key id,
// 32-byte key). A signature file is an untrusted comment line, one base64 line ("Ed" for a
// signature over the message itself, "ED" for one over its BLAKE2b-512 hash; 8-byte key id;
// 64-byte signature), a "trusted comment: " line, and one base64 line with the global
// signature over the signature and the trusted comment text. Both lines of base64 must be
// standard base64 with canonical padding.
//
// Signing is here too, for the release tool and the tests; the desktop program only verifies.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavro::minisign {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = true;  // "ED": the signed bytes are the BLAKE2b-512 hash of the message
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// Wiped when it goes away.
struct SecretKey {
  SecretKey() = default;
  SecretKey(const SecretKey&) = delete;
  SecretKey& operator=(const SecretKey&) = delete;
  SecretKey(SecretKey&& other) noexcept;
  SecretKey& operator=(SecretKey&& other) noexcept;
  ~SecretKey();

  KeyId key_id{};
  std::array<std::uint8_t, 64> key{};  // libsodium's form: seed followed by the public key
};

std::optional<PublicKey> parse_public_key(std::string_view file_text);
std::optional<Signature> parse_signature(std::string_view file_text);

enum class Verdict {
  kValid,
  kOtherKey,            // signed with another key id
  kBadSignature,        // the signature over the message does not verify
  kBadGlobalSignature,  // the trusted comment was changed or the global signature is wrong
};
Verdict verify(const PublicKey& key, const Signature& signature,
               std::span<const std::uint8_t> message);

// Whether the trusted comment names exactly this version: one of its blank- or tab-separated
// words is "version:<version>" and no word names another version.
bool trusted_comment_names_version(std::string_view trusted_comment, std::string_view version);

// A secret-key file of minisign: unencrypted, or encrypted with scrypt under the password.
std::optional<SecretKey> parse_secret_key(std::string_view file_text, std::string_view password);

// A new key pair (tests and key creation).
SecretKey generate_secret_key();
PublicKey public_key_of(const SecretKey& key);
std::string public_key_file(const PublicKey& key);
// An unencrypted secret-key file, for throw-away test keys.
std::string unencrypted_secret_key_file(const SecretKey& key);

// A signature file for the message; prehashed selects "ED" (the form minisign writes today).
std::string sign(const SecretKey& key, std::span<const std::uint8_t> message,
                 std::string_view trusted_comment, bool prehashed = true);

}  // namespace tavro::minisign
