/*
 * Checks the login service's public key. Over-long keys are refused first, and empty or
 * publishable-prefixed keys pass. Any other key must be a dot-separated token whose second
 * segment, decoded from URL-safe Base64, is a JSON object with "role" set to the string "anon".
 */
#include "lib/commands/anon_key.hpp"

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "tavro/common/native_error.hpp"

namespace tavro::app::commands {
namespace {

int url_safe_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;  // "=" too: padding makes the piece invalid
}

// Base64 with the URL-safe alphabet and no padding; a length of 1 mod 4 and stray low bits are
// refused, as a strict decoder does.
std::optional<std::string> decode_base64url(std::string_view text) {
  // One leftover character carries only 6 bits, too few for a byte.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (const char c : text) {
    const int value = url_safe_value(c);
    if (value < 0) return std::nullopt;
    // Each character adds 6 bits, and every full 8 bits are emitted. For "QQ" the values are 16
    // and 16, so the buffer is 1040 with 12 bits, giving one byte 1040 >> 4 = 65 with 4 bits left.
    buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xff);
    }
  }
  // Those 4 leftover bits of "QQ" are 0, so it passes; "QR" leaves 1041 & 15 = 1, so it is
  // refused.
  if (bits > 0 && (buffer & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}

}  // namespace

Status check_anon_key(std::string_view key) {
  if (key.size() > kMaxAnonKeyBytes) {
    return native_error("CONFIG_INVALID", "Der öffentliche Supabase-Schlüssel ist ungültig.");
  }
  if (key.empty() || key.starts_with(kPublishableKeyPrefix)) return Ok{};
  const auto refused = native_error(
      "PUBLIC_KEY_REQUIRED",
      "Verwende ausschließlich einen öffentlichen Supabase-Publishable- oder Anon-Schlüssel.");
  const auto first = key.find('.');
  if (first == std::string_view::npos) return refused;
  const auto second = key.find('.', first + 1);
  const auto payload_text = key.substr(
      first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
  const auto payload = decode_base64url(payload_text);
  if (!payload) return refused;
  const auto parsed = nlohmann::json::parse(*payload, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return refused;
  const auto role = parsed.find("role");
  if (role == parsed.end() || !role->is_string() || role->get<std::string>() != "anon") {
    return refused;
  }
  return Ok{};
}

}  // namespace tavro::app::commands
