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
  static EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
  return cipher;
}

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
    if (update(context, output, &written, input.data(), static_cast<int>(piece)) != 1 ||
        static_cast<std::size_t>(written) != piece) {
      return false;
    }
    input = input.subspan(piece);
    output += piece;
  }
  return true;
}

}  // namespace

namespace detail {

Result<std::vector<std::uint8_t>> seal_container_with_nonce(ByteView plaintext, ByteView key,
                                                            ByteView associated_data,
                                                            const SealNonce& nonce) {
  if (key.size() != kSealKeySize) return keychain_unavailable_error();
  if (plaintext.size() > kGcmPlaintextLimit) return store_encrypt_error();

  std::vector<std::uint8_t> sealed;
  try {
    sealed.resize(plaintext.size() + kSealedOverhead);
  } catch (const std::bad_alloc&) {
    return store_encrypt_error();
  } catch (const std::length_error&) {
    return store_encrypt_error();
  }
  std::copy(kHeader.begin(), kHeader.end(), sealed.begin());
  std::copy(nonce.begin(), nonce.end(), sealed.begin() + kSealedHeaderSize);
  std::uint8_t* const ciphertext = sealed.data() + kSealedHeaderSize + kSealedNonceSize;

  const EVP_CIPHER* cipher = aes_256_gcm();
  CipherContext context(EVP_CIPHER_CTX_new());
  if (cipher == nullptr || !context ||
      EVP_EncryptInit_ex2(context.get(), cipher, key.data(), nonce.data(), nullptr) != 1 ||
      !add_associated_data(context.get(), associated_data, EVP_EncryptUpdate) ||
      !transform(context.get(), plaintext, ciphertext, EVP_EncryptUpdate)) {
    return store_encrypt_error();
  }
  int final_length = 0;
  if (EVP_EncryptFinal_ex(context.get(), ciphertext + plaintext.size(), &final_length) != 1 ||
      final_length != 0 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kSealedTagSize),
                          ciphertext + plaintext.size()) != 1) {
    return store_encrypt_error();
  }
  return sealed;
}

}  // namespace detail

Result<std::vector<std::uint8_t>> seal_container(ByteView plaintext, ByteView key,
                                                 ByteView associated_data) {
  if (key.size() != kSealKeySize) return keychain_unavailable_error();
  detail::SealNonce nonce{};
  if (!fill_random(nonce)) return keychain_unavailable_error();
  return detail::seal_container_with_nonce(plaintext, key, associated_data, nonce);
}

Result<SecretBytes> open_container(ByteView container, ByteView key, ByteView associated_data) {
  if (container.size() < kSealedOverhead ||
      !std::equal(kHeader.begin(), kHeader.end(), container.begin())) {
    return store_invalid_error();
  }
  if (key.size() != kSealKeySize) return keychain_unavailable_error();

  const ByteView nonce = container.subspan(kSealedHeaderSize, kSealedNonceSize);
  const ByteView ciphertext =
      container.subspan(kSealedHeaderSize + kSealedNonceSize, container.size() - kSealedOverhead);
  const ByteView tag = container.last(kSealedTagSize);
  if (ciphertext.size() > kGcmPlaintextLimit) return store_authentication_error();

  SecretBytes plaintext;
  try {
    plaintext.resize(ciphertext.size());
  } catch (const std::bad_alloc&) {
    return store_authentication_error();
  }

  // The plaintext is decrypted into memory only this function sees; unless the final tag check
  // (constant time inside OpenSSL) passes, it is wiped with the buffer and never returned.
  const EVP_CIPHER* cipher = aes_256_gcm();
  CipherContext context(EVP_CIPHER_CTX_new());
  std::array<std::uint8_t, kSealedTagSize> expected_tag{};
  std::copy(tag.begin(), tag.end(), expected_tag.begin());
  int final_length = 0;
  if (cipher == nullptr || !context ||
      EVP_DecryptInit_ex2(context.get(), cipher, key.data(), nonce.data(), nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kSealedTagSize),
                          expected_tag.data()) != 1 ||
      !add_associated_data(context.get(), associated_data, EVP_DecryptUpdate) ||
      !transform(context.get(), ciphertext, plaintext.data(), EVP_DecryptUpdate) ||
      EVP_DecryptFinal_ex(context.get(), plaintext.data() + plaintext.size(), &final_length) != 1 ||
      final_length != 0) {
    return store_authentication_error();
  }
  return plaintext;
}

}  // namespace tavro
