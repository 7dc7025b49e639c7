/*
 * Parses UUID text in four layouts, formats UUIDs as lowercase hyphenated text, and makes random
 * version-4 UUIDs. parse_uuid chooses the layout from the length alone, then hands the digits to
 * parse_digits, which reads 16 hex pairs. new_uuid_v4_text chains generation and formatting, and
 * fails only when randomness fails.
 */
#include "tavro/common/uuid.hpp"

#include "tavro/common/random.hpp"

namespace tavro {
namespace {

// Returns -1 for any non-hex character, which the caller checks for.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// 32 hexadecimal digits, with hyphens exactly after digits 8, 12, 16 and 20 when `hyphens`.
std::optional<Uuid> parse_digits(std::string_view text, bool hyphens) {
  // Indexes without bounds checks, so the caller must pass exactly 32 characters without hyphens
  // or 36 with them.
  Uuid uuid;
  std::size_t at = 0;
  for (std::size_t i = 0; i < 16; ++i) {
    if (hyphens && (i == 4 || i == 6 || i == 8 || i == 10)) {
      if (text[at] != '-') return std::nullopt;
      ++at;
    }
    const int high = hex_value(text[at]);
    const int low = hex_value(text[at + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // "a7" gives (10 << 4) | 7 = 0xA7.
    uuid.bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
    at += 2;
  }
  return uuid;
}

}  // namespace

// Always 36 lowercase characters, whatever case the text was parsed from.
std::string Uuid::hyphenated() const {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

std::optional<Uuid> parse_uuid(std::string_view text) noexcept {
  constexpr std::string_view kUrnPrefix = "urn:uuid:";
  switch (text.size()) {
    case 32:
      return parse_digits(text, false);
    case 36:
      return parse_digits(text, true);
    case 38:
      // A 38-character text must be the 36-character form wrapped in braces.
      if (text.front() != '{' || text.back() != '}') return std::nullopt;
      return parse_digits(text.substr(1, 36), true);
    case 45:
      // The prefix match is case-sensitive, and its 9 characters plus 36 make the length 45.
      if (!text.starts_with(kUrnPrefix)) return std::nullopt;
      return parse_digits(text.substr(kUrnPrefix.size()), true);
    default:
      return std::nullopt;
  }
}

std::optional<Uuid> new_uuid_v4() noexcept {
  Uuid uuid;
  // When randomness fails, nullopt is returned instead of a partly random value.
  if (!fill_random(uuid.bytes)) return std::nullopt;
  // Keeps the low nibble and forces the high nibble to 4.
  uuid.bytes[6] = static_cast<std::uint8_t>((uuid.bytes[6] & 0x0F) | 0x40);  // version 4
  uuid.bytes[8] = static_cast<std::uint8_t>((uuid.bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return uuid;
}

std::optional<std::string> new_uuid_v4_text() {
  auto uuid = new_uuid_v4();
  if (!uuid) return std::nullopt;
  return uuid->hyphenated();
}

}  // namespace tavro
