/*
 * Converts between bytes and standard base64 text with '=' padding. Encoding runs through OpenSSL
 * in bounded blocks, either into a plain string or, for secrets, through a WipingAllocator buffer
 * handed to SecretText. Decoding uses the lookup table here and is strict: the length must be a
 * multiple of four, padding may stand only at the end, and unused low bits must be zero, so a byte
 * string has one accepted text. base64_decode_to needs base64_decoded_size to match the output
 * span before it writes, and wipes that span on every refusal.
 */
#include "tavro/common/base64.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace tavro {
namespace {

// Value of each base64 symbol, or -1.
constexpr std::array<std::int8_t, 256> kSymbolValues = [] {
  // Indexed by byte value; '=' and every byte outside the alphabet stay -1, which is why the
  // decoder handles '=' before any lookup.
  std::array<std::int8_t, 256> table{};
  table.fill(-1);
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  }
  return table;
}();

// Encodes into `out` (exactly base64_encoded_size long) with OpenSSL, a bounded block at a
// time; the scratch block is wiped because it may hold key text.
void encode_to(std::span<const std::uint8_t> bytes, char* out) {
  // A multiple of three, so every block but the last encodes without padding and the pieces joined
  // equal one encoding of the whole input.
  constexpr std::size_t kBlockBytes = 3 * 1024;
  std::array<unsigned char, kBlockBytes / 3 * 4 + 1> scratch;  // +1: OpenSSL's trailing NUL
  for (std::size_t done = 0; done < bytes.size();) {
    const std::size_t chunk = std::min(kBlockBytes, bytes.size() - done);
    const int written =
        EVP_EncodeBlock(scratch.data(), bytes.data() + done, static_cast<int>(chunk));
    std::memcpy(out, scratch.data(), static_cast<std::size_t>(written));
    out += written;
    done += chunk;
  }
  OPENSSL_cleanse(scratch.data(), scratch.size());
}

}  // namespace

std::size_t base64_encoded_size(std::size_t byte_count) noexcept {
  // Four symbols per started group of three bytes, e.g. 5 bytes: (5 + 2) / 3 * 4 = 8.
  return (byte_count + 2) / 3 * 4;
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string text(base64_encoded_size(bytes.size()), '\0');
  encode_to(bytes, text.data());
  return text;
}

SecretText base64_encode_secret(std::span<const std::uint8_t> bytes) {
  std::vector<char, WipingAllocator<char>> text(base64_encoded_size(bytes.size()));
  encode_to(bytes, text.data());
  return SecretText(std::string_view(text.data(), text.size()));
}

std::optional<std::size_t> base64_decoded_size(std::string_view text) noexcept {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  // A non-empty text whose size is a multiple of four has at least four characters, so text[size -
  // 2] is in range; empty text decodes to zero bytes.
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  return text.size() / 4 * 3 - padding;
}

bool base64_decode_to(std::string_view text, std::span<std::uint8_t> out) noexcept {
  const auto size = base64_decoded_size(text);
  auto refuse = [&] {
    OPENSSL_cleanse(out.data(), out.size());
    return false;
  };
  if (!size || *size != out.size()) return refuse();

  std::size_t written = 0;
  for (std::size_t at = 0; at < text.size(); at += 4) {
    const bool last = at + 4 == text.size();
    std::uint32_t group = 0;
    std::size_t symbols = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const char c = text[at + i];
      if (c == '=') {
        // Padding only in the last group, only in its last two places, and only trailing.
        if (!last || i < 2) return refuse();
        for (std::size_t j = i; j < 4; ++j) {
          if (text[at + j] != '=') return refuse();
        }
        break;
      }
      const std::int8_t value = kSymbolValues[static_cast<unsigned char>(c)];
      if (value < 0) return refuse();
      // Symbols fill a 24-bit group from the top, six bits each: for "TWE=" the values 19, 22 and
      // 4 give 0x4D6100, whose top two bytes 0x4D 0x61 are written and whose low byte must be
      // zero.
      group |= static_cast<std::uint32_t>(value) << (18 - 6 * i);
      ++symbols;
    }
    const std::size_t bytes = symbols - 1;  // 4 symbols: 3 bytes, 3: 2, 2: 1
    // Bits below the last whole byte must be zero in a canonical encoding.
    if (bytes < 3 && (group & (0xFFFFFFu >> (8 * bytes))) != 0) return refuse();
    for (std::size_t b = 0; b < bytes; ++b) {
      out[written++] = static_cast<std::uint8_t>(group >> (16 - 8 * b));
    }
  }
  return written == out.size() ? true : refuse();
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  if (!base64_decode_into(text, bytes)) return std::nullopt;
  return bytes;
}

}  // namespace tavro
