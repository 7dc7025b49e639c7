// SHA-256 through OpenSSL: whole buffers at once, or fed piece by piece while a file is read.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "tavro/common/secret_bytes.hpp"

namespace tavro::store {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(ByteView bytes);

// The digest as 64 lower-case hexadecimal digits.
std::string sha256_hex(const Sha256Digest& digest);

class Sha256Stream {
 public:
  Sha256Stream();
  ~Sha256Stream();
  Sha256Stream(const Sha256Stream&) = delete;
  Sha256Stream& operator=(const Sha256Stream&) = delete;

  void update(ByteView bytes);
  // Ends the stream; no update may follow.
  Sha256Digest finish();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

}  // namespace tavro::store
