/*
 * Reads and writes minisign-format public key, secret key and signature files, and creates and
 * checks Ed25519 signatures with libsodium. Each file is split with lines_of and its base64 lines
 * are decoded to fixed byte layouts, with a two-byte algorithm tag followed by an 8-byte key id.
 * verify checks the key id, then the signature over the message or over its BLAKE2b-512 hash, then
 * the global signature binding the trusted comment. Secret key bytes are zeroed on move, on
 * destruction and in temporary buffers.
 */
#include "tavro/common/update/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "tavro/common/base64.hpp"

namespace tavro::minisign {

namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::size_t kSecretKeyFileBytes = 158;  // algorithms, kdf parameters, key, checksum
// 104 = 8-byte key id + 64-byte secret key + 32-byte checksum; in the 158-byte file this block
// starts at offset 54.
constexpr std::size_t kSealedKeyBytes = 104;      // key id, secret key, checksum

// sodium_init returns 1 when already initialised and -1 only on failure, so each entry point calls
// it and no separate setup step is needed.
void ensure_sodium() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

// Lines split at "\n"; one "\r" before it is dropped; a missing final newline is accepted.
std::vector<std::string_view> lines_of(std::string_view text) {
  // Examples: "a\r\nb" gives {"a","b"}; "a\n" gives {"a"}; "a\n\n" gives {"a",""}. A trailing
  // blank line therefore changes the line count that the parsers check.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

template <std::size_t N>
bool decode_exact(std::string_view text, std::array<std::uint8_t, N>& out) {
  const auto size = base64_decoded_size(text);
  return size && *size == N && base64_decode_to(text, out);
}

std::array<std::uint8_t, 64> blake2b_512(std::span<const std::uint8_t> message) {
  std::array<std::uint8_t, 64> hash{};
  crypto_generichash(hash.data(), hash.size(), message.data(), message.size(), nullptr, 0);
  return hash;
}

// The global signature covers the 64-byte message signature followed by the trusted comment, so
// the comment cannot be changed without breaking it.
std::vector<std::uint8_t> global_message(const std::array<std::uint8_t, 64>& signature,
                                         std::string_view trusted_comment) {
  std::vector<std::uint8_t> bytes(signature.begin(), signature.end());
  bytes.insert(bytes.end(), trusted_comment.begin(), trusted_comment.end());
  return bytes;
}

// BLAKE2b with a 32-byte output over "Ed" || key id || 64-byte key; the input buffer holds secret
// bytes and is zeroed before returning.
std::array<std::uint8_t, 32> key_checksum(const KeyId& key_id,
                                          const std::array<std::uint8_t, 64>& key) {
  std::array<std::uint8_t, 2 + 8 + 64> input{};
  input[0] = 'E';
  input[1] = 'd';
  std::copy(key_id.begin(), key_id.end(), input.begin() + 2);
  std::copy(key.begin(), key.end(), input.begin() + 10);
  std::array<std::uint8_t, 32> checksum{};
  crypto_generichash(checksum.data(), checksum.size(), input.data(), input.size(), nullptr, 0);
  sodium_memzero(input.data(), input.size());
  return checksum;
}

std::string hex_key_id(const KeyId& key_id) {
  // minisign shows the id as a little-endian 64-bit number in upper-case hex.
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  // Bytes are emitted last to first, so id bytes 01 02 03 04 05 06 07 08 give "0807060504030201".
  for (std::size_t i = key_id.size(); i-- > 0;) {
    text += kDigits[key_id[i] >> 4];
    text += kDigits[key_id[i] & 15];
  }
  return text;
}

std::uint64_t little_endian_u64(const std::uint8_t* bytes) {
  std::uint64_t value = 0;
  // Byte 0 is least significant: bytes 00 01 00 00 00 00 00 00 give 256.
  for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

}  // namespace

// Copies the key, then zeroes the source's key bytes; the key id is copied and not cleared.
SecretKey::SecretKey(SecretKey&& other) noexcept : key_id(other.key_id), key(other.key) {
  sodium_memzero(other.key.data(), other.key.size());
}

SecretKey& SecretKey::operator=(SecretKey&& other) noexcept {
  if (this != &other) {
    key_id = other.key_id;
    key = other.key;
    sodium_memzero(other.key.data(), other.key.size());
  }
  return *this;
}

SecretKey::~SecretKey() { sodium_memzero(key.data(), key.size()); }

// Exactly two lines: an untrusted comment, then 42 bytes laid out as "Ed" + 8-byte id + 32-byte
// key.
std::optional<PublicKey> parse_public_key(std::string_view file_text) {
  const auto lines = lines_of(file_text);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix)) return std::nullopt;
  std::array<std::uint8_t, 42> raw{};
  if (!decode_exact(lines[1], raw) || raw[0] != 'E' || raw[1] != 'd') return std::nullopt;
  PublicKey key;
  std::copy_n(raw.begin() + 2, 8, key.key_id.begin());
  std::copy_n(raw.begin() + 10, 32, key.key.begin());
  return key;
}

// Exactly four lines; the second decodes to 74 bytes, 'E' + 'd' or 'D' + 8-byte id + 64-byte
// signature. A 'D' marks a signature made over the message's BLAKE2b-512 hash.
std::optional<Signature> parse_signature(std::string_view file_text) {
  const auto lines = lines_of(file_text);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) ||
      !lines[2].starts_with(kTrustedPrefix)) {
    return std::nullopt;
  }
  std::array<std::uint8_t, 74> raw{};
  if (!decode_exact(lines[1], raw) || raw[0] != 'E') return std::nullopt;
  Signature signature;
  if (raw[1] == 'D') {
    signature.prehashed = true;
  } else if (raw[1] == 'd') {
    signature.prehashed = false;
  } else {
    return std::nullopt;
  }
  std::copy_n(raw.begin() + 2, 8, signature.key_id.begin());
  std::copy_n(raw.begin() + 10, 64, signature.signature.begin());
  signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  if (!decode_exact(lines[3], signature.global_signature)) return std::nullopt;
  return signature;
}

// The checks run in a fixed order, so a wrong key id reports kOtherKey before any signature math,
// and a good message signature with an altered trusted comment reports kBadGlobalSignature.
Verdict verify(const PublicKey& key, const Signature& signature,
               std::span<const std::uint8_t> message) {
  ensure_sodium();
  if (signature.key_id != key.key_id) return Verdict::kOtherKey;
  int checked = -1;
  if (signature.prehashed) {
    const auto hash = blake2b_512(message);
    checked = crypto_sign_verify_detached(signature.signature.data(), hash.data(), hash.size(),
                                          key.key.data());
  } else {
    checked = crypto_sign_verify_detached(signature.signature.data(), message.data(),
                                          message.size(), key.key.data());
  }
  if (checked != 0) return Verdict::kBadSignature;
  const auto global = global_message(signature.signature, signature.trusted_comment);
  if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(),
                                  key.key.data()) != 0) {
    return Verdict::kBadGlobalSignature;
  }
  return Verdict::kValid;
}

// Every "version:" word must match and at least one must appear. With version "1.2": "file:x
// version:1.2" is true, "version:1.2 version:1.3" is false, and a comment with no such word is
// false.
bool trusted_comment_names_version(std::string_view trusted_comment, std::string_view version) {
  constexpr std::string_view kVersionWord = "version:";
  bool named = false;
  std::size_t at = 0;
  while (at < trusted_comment.size()) {
    const auto end = trusted_comment.find_first_of(" \t", at);
    const std::string_view word = trusted_comment.substr(at, end - at);
    if (word.starts_with(kVersionWord)) {
      if (word.substr(kVersionWord.size()) != version) return false;
      named = true;
    }
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return named && !version.empty();
}

// Layout of the 158 bytes: 0–1 "Ed", 2–3 KDF tag ("Sc" or zeros), 4–5 "B2", 6–37 salt, 38–45
// opslimit, 46–53 memlimit, 54–157 the sealed block of id, key and checksum.
std::optional<SecretKey> parse_secret_key(std::string_view file_text, std::string_view password) {
  ensure_sodium();
  const auto lines = lines_of(file_text);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix)) return std::nullopt;
  std::array<std::uint8_t, kSecretKeyFileBytes> raw{};
  if (!decode_exact(lines[1], raw)) return std::nullopt;
  // Zeroes `raw` on every return from here on, including the one after the key has been copied out
  // of the decrypted block.
  struct Wipe {
    std::array<std::uint8_t, kSecretKeyFileBytes>& bytes;
    ~Wipe() { sodium_memzero(bytes.data(), bytes.size()); }
  } wipe{raw};
  if (raw[0] != 'E' || raw[1] != 'd' || raw[4] != 'B' || raw[5] != '2') return std::nullopt;
  std::uint8_t* sealed = raw.data() + 54;
  if (raw[2] == 'S' && raw[3] == 'c') {
    const std::uint8_t* salt = raw.data() + 6;
    const std::uint64_t opslimit = little_endian_u64(raw.data() + 38);
    const std::uint64_t memlimit = little_endian_u64(raw.data() + 46);
    std::array<std::uint8_t, kSealedKeyBytes> stream{};
    if (crypto_pwhash_scryptsalsa208sha256(stream.data(), stream.size(), password.data(),
                                           password.size(), salt, opslimit,
                                           static_cast<std::size_t>(memlimit)) != 0) {
      return std::nullopt;
    }
    // Decrypts by XOR with the scrypt output; a wrong password yields other bytes, which the
    // checksum comparison below then rejects.
    for (std::size_t i = 0; i < kSealedKeyBytes; ++i) sealed[i] ^= stream[i];
    sodium_memzero(stream.data(), stream.size());
  } else if (raw[2] != 0 || raw[3] != 0) {
    return std::nullopt;
  }
  const bool encrypted = raw[2] == 'S';
  SecretKey key;
  std::copy_n(sealed, 8, key.key_id.begin());
  std::copy_n(sealed + 8, 64, key.key.begin());
  const auto checksum = key_checksum(key.key_id, key.key);
  // minisign leaves the checksum of an unencrypted key empty; the key must then agree with
  // itself (the public half is what the seed gives).
  const bool no_checksum = !encrypted && sodium_is_zero(sealed + 72, checksum.size()) == 1;
  if (!no_checksum && sodium_memcmp(checksum.data(), sealed + 72, checksum.size()) != 0) {
    return std::nullopt;
  }
  std::array<std::uint8_t, 32> derived_public{};
  std::array<std::uint8_t, 64> derived_secret{};
  // libsodium's 64-byte secret key is a 32-byte seed followed by the public key. Regenerating from
  // the seed and comparing against the upper half catches a corrupted key.
  crypto_sign_seed_keypair(derived_public.data(), derived_secret.data(), key.key.data());
  const bool consistent = sodium_memcmp(derived_public.data(), key.key.data() + 32, 32) == 0;
  sodium_memzero(derived_secret.data(), derived_secret.size());
  if (!consistent) return std::nullopt;
  return key;
}

// The public half is not kept separately because key.key already ends with it; the key id is 8
// random bytes.
SecretKey generate_secret_key() {
  ensure_sodium();
  SecretKey key;
  std::array<std::uint8_t, 32> public_key{};
  crypto_sign_keypair(public_key.data(), key.key.data());
  randombytes_buf(key.key_id.data(), key.key_id.size());
  return key;
}

PublicKey public_key_of(const SecretKey& key) {
  PublicKey public_key;
  public_key.key_id = key.key_id;
  std::copy_n(key.key.begin() + 32, 32, public_key.key.begin());
  return public_key;
}

std::string public_key_file(const PublicKey& key) {
  std::array<std::uint8_t, 42> raw{};
  raw[0] = 'E';
  raw[1] = 'd';
  std::copy(key.key_id.begin(), key.key_id.end(), raw.begin() + 2);
  std::copy(key.key.begin(), key.key.end(), raw.begin() + 10);
  return std::string(kUntrustedPrefix) + "minisign public key " + hex_key_id(key.key_id) + "\n" +
         base64_encode(raw) + "\n";
}

// The KDF tag bytes stay zero, so parse_secret_key reads this file as unencrypted. The checksum
// goes at 126 = 54 + 8 + 64, so the key is accepted by the checksum test.
std::string unencrypted_secret_key_file(const SecretKey& key) {
  std::array<std::uint8_t, kSecretKeyFileBytes> raw{};
  raw[0] = 'E';
  raw[1] = 'd';
  raw[4] = 'B';
  raw[5] = '2';
  std::copy(key.key_id.begin(), key.key_id.end(), raw.begin() + 54);
  std::copy(key.key.begin(), key.key.end(), raw.begin() + 62);
  const auto checksum = key_checksum(key.key_id, key.key);
  std::copy(checksum.begin(), checksum.end(), raw.begin() + 126);
  std::string text =
      std::string(kUntrustedPrefix) + "minisign secret key\n" + base64_encode(raw) + "\n";
  sodium_memzero(raw.data(), raw.size());
  return text;
}

std::string sign(const SecretKey& key, std::span<const std::uint8_t> message,
                 std::string_view trusted_comment, bool prehashed) {
  ensure_sodium();
  // The file format is line-based, so a line break in the comment would change the line count that
  // parse_signature checks.
  if (trusted_comment.find_first_of("\r\n") != std::string_view::npos) {
    throw std::invalid_argument("a trusted comment is one line");
  }
  std::array<std::uint8_t, 74> raw{};
  raw[0] = 'E';
  raw[1] = prehashed ? 'D' : 'd';
  std::copy(key.key_id.begin(), key.key_id.end(), raw.begin() + 2);
  std::array<std::uint8_t, 64> signature{};
  if (prehashed) {
    const auto hash = blake2b_512(message);
    crypto_sign_detached(signature.data(), nullptr, hash.data(), hash.size(), key.key.data());
  } else {
    crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), key.key.data());
  }
  std::copy(signature.begin(), signature.end(), raw.begin() + 10);
  const auto global = global_message(signature, trusted_comment);
  std::array<std::uint8_t, 64> global_signature{};
  crypto_sign_detached(global_signature.data(), nullptr, global.data(), global.size(),
                       key.key.data());
  return std::string(kUntrustedPrefix) + "signature from tavro release key\n" + base64_encode(raw) +
         "\n" + std::string(kTrustedPrefix) + std::string(trusted_comment) + "\n" +
         base64_encode(global_signature) + "\n";
}

}  // namespace tavro::minisign
