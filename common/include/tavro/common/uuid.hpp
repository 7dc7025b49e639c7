// UUIDs: reading the four usual text forms and making new random ones.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavro {

struct Uuid {
  std::array<std::uint8_t, 16> bytes{};

  // 36 lower-case characters, 8-4-4-4-12 with hyphens.
  std::string hyphenated() const;
  bool operator==(const Uuid&) const = default;
};

// Accepts, with hexadecimal digits in either case and any version or variant:
//   32 digits                                  0123456789abcdef0123456789abcdef
//   8-4-4-4-12 with hyphens (36 characters)    01234567-89ab-cdef-0123-456789abcdef
//   that form in braces (38)                   {01234567-89ab-cdef-0123-456789abcdef}
//   that form after "urn:uuid:" (45)           urn:uuid:01234567-89ab-cdef-0123-456789abcdef
std::optional<Uuid> parse_uuid(std::string_view text) noexcept;

// A new random UUID of version 4; nothing when the system has no randomness.
std::optional<Uuid> new_uuid_v4() noexcept;

// The same as text, e.g. for request identifiers.
std::optional<std::string> new_uuid_v4_text();

}  // namespace tavro
