// Random bytes straight from the kernel (keys, nonces, identifiers).
#pragma once

#include <cstdint>
#include <span>

namespace tavro {

// Fills `out` completely from getentropy, in as many calls as its 256-byte limit needs.
// False when the system has no randomness to give; `out` is then zeroed, never half random.
[[nodiscard]] bool fill_random(std::span<std::uint8_t> out) noexcept;

}  // namespace tavro
