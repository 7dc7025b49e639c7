/*
 * Reads the system clock as whole seconds since the Unix epoch, and returns zero for any time
 * before the epoch.
 */
#include "tavro/common/clock.hpp"

#include <chrono>

namespace tavro {

std::uint64_t unix_seconds_now() noexcept {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

}  // namespace tavro
