/*
 * Formats the helper's one JSON answer. write_success fills an ordered object so the keys come out
 * in a fixed order, base64-encoding the PNG bytes; the cancelled and failure answers are fixed
 * text, the failure code coming from failure_code_text. internet_date_time supplies the UTC
 * timestamp put in capturedAt.
 */
#include "helper_output.hpp"

#include <array>

#include <nlohmann/json.hpp>

namespace tavro::capture_helper {

std::string_view failure_code_text(FailureCode code) {
  switch (code) {
    case FailureCode::kPermission:
      return "CAPTURE_PERMISSION";
    case FailureCode::kSize:
      return "CAPTURE_SIZE";
    case FailureCode::kTimeout:
      return "CAPTURE_TIMEOUT";
    case FailureCode::kFailed:
      break;
  }
  // kFailed and any value outside the listed enumerators end here, so every call returns a code.
  return "CAPTURE_FAILED";
}

std::string base64_encode(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Each started group of three bytes becomes four characters: 4 bytes reserve (4 + 2) / 3 * 4 =
  // 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group =
        (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    out += kAlphabet[(group >> 6) & 63];
    out += kAlphabet[group & 63];
  }
  // One or two leftover bytes are zero-padded into a group: one byte gives two characters and
  // "==", two give three and "=". Byte 0x4D: group 0x4D0000, indexes 19 and 16, "TQ==".
  if (const auto rest = bytes.size() - i; rest > 0) {
    std::uint32_t group = std::uint32_t{bytes[i]} << 16;
    if (rest == 2) group |= std::uint32_t{bytes[i + 1]} << 8;
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    out += rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string internet_date_time(std::time_t seconds) {
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  std::array<char, 32> text{};
  // strftime returns 0 when the text does not fit the buffer, which yields the empty string.
  const auto length = std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%SZ", &utc);
  return std::string(text.data(), length);
}

std::string write_success(const CaptureSuccess& success) {
  nlohmann::ordered_json object;
  object["ok"] = true;
  object["cancelled"] = false;
  object["png"] = base64_encode(success.png);
  object["width"] = success.width;
  object["height"] = success.height;
  object["capturedAt"] = success.captured_at;
  // name is absent from the object, not null, when the request did not ask for one.
  if (success.name) object["name"] = *success.name;
  // Names are made valid UTF-8 before they get here; replace is the safety net.
  return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string write_cancelled() { return R"({"ok":true,"cancelled":true})"; }

std::string write_failure(FailureCode code) {
  // The code texts are only capital letters and underscores, so they need no JSON escaping.
  return std::string(R"({"ok":false,"code":")") + std::string(failure_code_text(code)) + "\"}";
}

}  // namespace tavro::capture_helper
