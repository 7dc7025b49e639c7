// Standard base64 (RFC 4648 alphabet with "+" and "/"), strict on decoding: the length is a
// multiple of 4, "=" padding is required and appears only at the end, no white space or other
// characters, and the unused bits of the last symbol are zero, so every byte sequence has
// exactly one accepted text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tavro/common/secret_bytes.hpp"

namespace tavro {

std::size_t base64_encoded_size(std::size_t byte_count) noexcept;

std::string base64_encode(std::span<const std::uint8_t> bytes);

// For key material: the text only ever lives in wiped memory.
SecretText base64_encode_secret(std::span<const std::uint8_t> bytes);

// The number of bytes `text` decodes to when its length and padding are well formed; the
// symbols themselves are checked only by decoding.
std::optional<std::size_t> base64_decoded_size(std::string_view text) noexcept;

// Decodes into `out`, which must be exactly base64_decoded_size(text) long. On failure `out`
// is zeroed.
[[nodiscard]] bool base64_decode_to(std::string_view text, std::span<std::uint8_t> out) noexcept;

// Decodes into any resizable byte container (SecretBytes for keys). On failure `out` is
// left empty, and no decoded byte remains in memory that the container owns.
template <class Bytes>
[[nodiscard]] bool base64_decode_into(std::string_view text, Bytes& out) {
  out.clear();
  const auto size = base64_decoded_size(text);
  if (!size) return false;
  out.resize(*size);
  if (!base64_decode_to(text, std::span<std::uint8_t>(out.data(), out.size()))) {
    out.clear();
    return false;
  }
  return true;
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace tavro
