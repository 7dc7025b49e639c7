// Wall-clock time as whole Unix seconds.
#pragma once

#include <cstdint>

namespace tavro {

// Seconds since 1970-01-01T00:00:00Z; 0 when the clock is set before that.
std::uint64_t unix_seconds_now() noexcept;

}  // namespace tavro
