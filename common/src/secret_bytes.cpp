#include "tavro/common/secret_bytes.hpp"

#include <openssl/crypto.h>

namespace tavro {

void wipe_memory(void* data, std::size_t size) noexcept {
  // OPENSSL_cleanse cannot be optimised away as a dead store, unlike memset before a free.
  if (data != nullptr && size != 0) OPENSSL_cleanse(data, size);
}

}  // namespace tavro
