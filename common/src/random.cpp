/*
 * Fills a buffer from the operating system's entropy source through getentropy, in pieces of at
 * most 256 bytes, and reports whether every piece succeeded.
 */
#include "tavro/common/random.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace tavro {

bool fill_random(std::span<std::uint8_t> out) noexcept {
  constexpr std::size_t kMaxPerCall = 256;  // getentropy refuses larger requests
  for (std::size_t done = 0; done < out.size();) {
    const std::size_t chunk = std::min(kMaxPerCall, out.size() - done);
    if (getentropy(out.data() + done, chunk) != 0) {
      // On failure the whole buffer is zeroed, pieces already filled included, so no partial
      // random bytes are left behind.
      std::memset(out.data(), 0, out.size());
      return false;
    }
    done += chunk;
  }
  return true;
}

}  // namespace tavro
