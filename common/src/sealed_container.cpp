/*
 * Seals data with AES-256-GCM into a container laid out as a fixed header, the nonce, the
 * ciphertext and the tag, and opens such containers. Sealing sends the container to a sink in
 * pieces of at most kSinkPiece bytes, reusing one buffer. The vector form collects those pieces,
 * and the public entry points draw a random nonce first. Opening checks the header and the size,
 * decrypts into a SecretBytes buffer and returns it only if the tag verifies.
 */
#include "tavro/common/sealed_container.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <new>

#include "tavro/common/random.hpp"
#include "tavro/common/storage_errors.hpp"

namespace tavro {
namespace {

constexpr std::array<std::uint8_t, kSealedHeaderSize> kHeader = {'T', 'A', 'V', 'R', 'O', 0x01};
// EVP lengths are ints; long inputs go through in pieces.
constexpr std::size_t kChunk = std::size_t{1} << 30;

struct CipherContextFree {
  // Frees through the provider, which overwrites the key schedule and GHASH state.
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// Fetched once: an implicit fetch on every call costs more than sealing a small token.
const EVP_CIPHER* aes_256_gcm() {
  // A failed fetch stays cached as null for the whole process; each caller checks for null and
  // reports an error.
  static EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
  return cipher;
}

// A null output pointer makes EVP treat the bytes as associated data, which the tag covers but
// which is not encrypted; empty data makes no update call.
bool add_associated_data(EVP_CIPHER_CTX* context, ByteView data,
                         int (*update)(EVP_CIPHER_CTX*, unsigned char*, int*, const unsigned char*,
                                       int)) {
  while (!data.empty()) {
    const std::size_t piece = std::min(data.size(), kChunk);
    int written = 0;
    if (update(context, nullptr, &written, data.data(), static_cast<int>(piece)) != 1) return false;
    data = data.subspan(piece);
  }
  return true;
}

bool transform(EVP_CIPHER_CTX* context, ByteView input, std::uint8_t* output,
               int (*update)(EVP_CIPHER_CTX*, unsigned char*, int*, const unsigned char*, int)) {
  while (!input.empty()) {
    const std::size_t piece = std::min(input.size(), kChunk);
    int written = 0;
    // GCM is a stream mode, so each update must write exactly as many bytes as it read, and
    // anything else counts as failure. output needs room for all of input.
    if (update(context, output, &written, input.data(), static_cast<int>(piece)) != 1 ||
        static_cast<std::size_t>(written) != piece) {
      return false;
    }
    input = input.subspan(piece);
    output += piece;
  }
  return true;
}

// The container's bytes go out a piece at a time, so a large plaintext is never copied into a
// second buffer of its whole size.
constexpr std::size_t kSinkPiece = std::size_t{1} << 20;

}  // namespace

namespace detail {

Status seal_container_to_with_nonce(ByteView plaintext, ByteView key, ByteView associated_data,
                                    const SealNonce& nonce, const SealedSink& sink) {
  // A key of the wrong size is reported as the keychain being unavailable, not as an encryption
  // error.
  if (key.size() != kSealKeySize) return keychain_unavailable_error();
  if (plaintext.size() > kGcmPlaintextLimit) return store_encrypt_error();

  const EVP_CIPHER* cipher = aes_256_gcm();
  CipherContext context(EVP_CIPHER_CTX_new());
  if (cipher == nullptr || !context ||
      EVP_EncryptInit_ex2(context.get(), cipher, key.data(), nonce.data(), nullptr) != 1 ||
      !add_associated_data(context.get(), associated_data, EVP_EncryptUpdate)) {
    return store_encrypt_error();
  }
  std::vector<std::uint8_t> piece;
  try {
    // The buffer is the smaller of the plaintext and kSinkPiece, but never smaller than header,
    // nonce and tag together, because it also carries those. An empty plaintext still gets room
    // for them.
    piece.resize(std::max(std::min(plaintext.size(), kSinkPiece),
                          kSealedHeaderSize + kSealedNonceSize + kSealedTagSize));
  } catch (const std::bad_alloc&) {
    return store_encrypt_error();
  }
  std::copy(kHeader.begin(), kHeader.end(), piece.begin());
  std::copy(nonce.begin(), nonce.end(), piece.begin() + kSealedHeaderSize);
  // Header and nonce go out first. Any status the sink returns for failure is passed back
  // unchanged and stops the seal.
  if (auto sent = sink(ByteView(piece.data(), kSealedHeaderSize + kSealedNonceSize)); !sent) {
    return sent;
  }
  for (ByteView rest = plaintext; !rest.empty();) {
    const ByteView input = rest.first(std::min(rest.size(), kSinkPiece));
    // Each piece's ciphertext overwrites the same buffer before it is sent, so the sink must
    // consume or copy the bytes before it returns.
    if (!transform(context.get(), input, piece.data(), EVP_EncryptUpdate)) {
      return store_encrypt_error();
    }
    if (auto sent = sink(ByteView(piece.data(), input.size())); !sent) return sent;
    rest = rest.subspan(input.size());
  }
  int final_length = 0;
  // GCM writes no bytes at finalisation, so a nonzero length counts as failure. The tag is then
  // fetched into the buffer and sent last.
  if (EVP_EncryptFinal_ex(context.get(), piece.data(), &final_length) != 1 || final_length != 0 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kSealedTagSize),
                          piece.data()) != 1) {
    return store_encrypt_error();
  }
  return sink(ByteView(piece.data(), kSealedTagSize));
}

Result<std::vector<std::uint8_t>> seal_container_with_nonce(ByteView plaintext, ByteView key,
                                                            ByteView associated_data,
                                                            const SealNonce& nonce) {
  std::vector<std::uint8_t> sealed;
  try {
    // Reserving the full size up front means the sink's inserts do not reallocate. A size too
    // large to represent throws length_error, which maps to an encryption error.
    sealed.reserve(plaintext.size() + kSealedOverhead);
  } catch (const std::bad_alloc&) {
    return store_encrypt_error();
  } catch (const std::length_error&) {
    return store_encrypt_error();
  }
  auto done = seal_container_to_with_nonce(
      plaintext, key, associated_data, nonce, [&](ByteView bytes) -> Status {
        sealed.insert(sealed.end(), bytes.begin(), bytes.end());
        return Ok{};
      });
  // On failure the partly filled vector is dropped and only the error is returned.
  if (!done) return std::move(done).error();
  return sealed;
}

}  // namespace detail

Result<std::vector<std::uint8_t>> seal_container(ByteView plaintext, ByteView key,
                                                 ByteView associated_data) {
  if (key.size() != kSealKeySize) return keychain_unavailable_error();
  detail::SealNonce nonce{};
  // Each seal draws a fresh random nonce, and nothing is sealed if the entropy source fails.
  if (!fill_random(nonce)) return keychain_unavailable_error();
  return detail::seal_container_with_nonce(plaintext, key, associated_data, nonce);
}

Status seal_container_to(ByteView plaintext, ByteView key, ByteView associated_data,
                         const SealedSink& sink) {
  if (key.size() != kSealKeySize) return keychain_unavailable_error();
  detail::SealNonce nonce{};
  if (!fill_random(nonce)) return keychain_unavailable_error();
  return detail::seal_container_to_with_nonce(plaintext, key, associated_data, nonce, sink);
}

Result<SecretBytes> open_container(ByteView container, ByteView key, ByteView associated_data) {
  // A container shorter than header, nonce and tag, or with a different header, is invalid before
  // the key is looked at. So a damaged container is reported as invalid rather than as a key
  // problem.
  if (container.size() < kSealedOverhead ||
      !std::equal(kHeader.begin(), kHeader.end(), container.begin())) {
    return store_invalid_error();
  }
  if (key.size() != kSealKeySize) return keychain_unavailable_error();

  const ByteView nonce = container.subspan(kSealedHeaderSize, kSealedNonceSize);
  const ByteView ciphertext =
      container.subspan(kSealedHeaderSize + kSealedNonceSize, container.size() - kSealedOverhead);
  const ByteView tag = container.last(kSealedTagSize);
  // An oversized ciphertext is reported as an authentication failure, like any other rejected
  // container.
  if (ciphertext.size() > kGcmPlaintextLimit) return store_authentication_error();

  SecretBytes plaintext;
  try {
    // A failed allocation also maps to an authentication error, so callers see one outcome for
    // every container that cannot be opened.
    plaintext.resize(ciphertext.size());
  } catch (const std::bad_alloc&) {
    return store_authentication_error();
  }

  // The plaintext is decrypted into memory only this function sees; unless the final tag check
  // (constant time inside OpenSSL) passes, it is wiped with the buffer and never returned.
  const EVP_CIPHER* cipher = aes_256_gcm();
  CipherContext context(EVP_CIPHER_CTX_new());
  // The tag is copied into a local array because the set-tag control takes a non-const pointer.
  std::array<std::uint8_t, kSealedTagSize> expected_tag{};
  std::copy(tag.begin(), tag.end(), expected_tag.begin());
  int final_length = 0;
  // The order of steps matters. The expected tag is set before any decryption, associated data
  // goes in before the ciphertext, and Final is the step that compares the tag. GCM writes no
  // bytes at Final, so the past-the-end pointer only satisfies the signature.
  if (cipher == nullptr || !context ||
      EVP_DecryptInit_ex2(context.get(), cipher, key.data(), nonce.data(), nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kSealedTagSize),
                          expected_tag.data()) != 1 ||
      !add_associated_data(context.get(), associated_data, EVP_DecryptUpdate) ||
      !transform(context.get(), ciphertext, plaintext.data(), EVP_DecryptUpdate) ||
      EVP_DecryptFinal_ex(context.get(), plaintext.data() + plaintext.size(), &final_length) != 1 ||
      final_length != 0) {
    // Any failure in the chain, a tag mismatch included, returns this error without the plaintext.
    return store_authentication_error();
  }
  return plaintext;
}

}  // namespace tavro
