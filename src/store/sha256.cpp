/*
 * Wraps an OpenSSL digest context behind Sha256Stream, so the header needs no OpenSSL types. The
 * constructor sets the context up, update feeds it and finish closes it; sha256 and sha256_hex are
 * built on top. Every OpenSSL failure throws.
 */
#include "store/sha256.hpp"

#include <openssl/evp.h>

#include <new>
#include <stdexcept>

namespace tavro::store {

struct Sha256Stream::Context {
  struct Free {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
  };
  std::unique_ptr<EVP_MD_CTX, Free> evp{EVP_MD_CTX_new()};
};

Sha256Stream::Sha256Stream() : context_(std::make_unique<Context>()) {
  if (!context_->evp) throw std::bad_alloc();
  if (EVP_DigestInit_ex(context_->evp.get(), EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 is not available");
  }
}

Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::update(ByteView bytes) {
  // An empty piece is skipped without calling OpenSSL.
  if (bytes.empty()) return;
  if (EVP_DigestUpdate(context_->evp.get(), bytes.data(), bytes.size()) != 1) {
    throw std::runtime_error("SHA-256 update failed");
  }
}

Sha256Digest Sha256Stream::finish() {
  Sha256Digest digest{};
  unsigned int size = 0;
  // The written size is checked against 32, so a digest of any other length throws instead of
  // being returned.
  if (EVP_DigestFinal_ex(context_->evp.get(), digest.data(), &size) != 1 || size != digest.size()) {
    throw std::runtime_error("SHA-256 finish failed");
  }
  return digest;
}

Sha256Digest sha256(ByteView bytes) {
  Sha256Stream stream;
  stream.update(bytes);
  return stream.finish();
}

std::string sha256_hex(const Sha256Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(digest.size() * 2);
  for (const std::uint8_t byte : digest) {
    // High nibble first, so byte 0xA5 becomes "a5".
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0x0F]);
  }
  return text;
}

}  // namespace tavro::store
