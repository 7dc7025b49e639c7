/*
 * Turns the capture helper's standard output into the reply of the capture commands.
 * read_capture_output first rejects any run that did not exit with 0, was cut or timed out, then
 * parses the output strictly and reads its members, a missing member counting as null. An answer
 * whose ok is not true gives CAPTURE_PERMISSION only for that exact code. A cancelled answer gives
 * an empty optional; otherwise the PNG, capture time and both sizes must be valid. capture_name_of
 * cleans the name, and write_window_capture builds the reply.
 */
#include "capture/capture_output.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "capture/capture_errors.hpp"
#include "tavro/common/base64.hpp"
#include "tavro/common/strict_json.hpp"
#include "tavro/common/utf8.hpp"

namespace tavro::capture {
namespace {

constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 0x50, 0x4E, 0x47,
                                                       0x0D, 0x0A, 0x1A, 0x0A};

// C0 controls, DEL and C1 controls; these are dropped from names before trimming.
bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// Unicode White_Space without the controls, which are gone before trimming.
bool is_white_space(char32_t c) {
  return c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string default_capture_name(bool english) {
  return english ? "Window capture" : "Fensteraufnahme";
}

// A member that is missing counts as null.
const nlohmann::json& member(const nlohmann::json& object, const char* key) {
  // A static null lets a missing member be returned by reference like a present one.
  static const nlohmann::json null_value;
  if (!object.is_object()) return null_value;
  const auto it = object.find(key);
  return it == object.end() ? null_value : *it;
}

// Only a JSON true counts; 1 or the string "true" does not.
bool is_true(const nlohmann::json& value) { return value.is_boolean() && value.get<bool>(); }

std::optional<std::uint32_t> pixel_count(const nlohmann::json& value) {
  auto number = read_json_u64(value);
  // Wider than 32 bits cannot be a real side; narrowing it would report a wrong size.
  if (!number || *number > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*number);
}

bool is_png_base64(const std::string& text) {
  const auto size = base64_decoded_size(text);
  // The size is judged from the text before anything is decoded; the first eight decoded bytes
  // must then equal kPngSignature.
  if (!size || *size < kMinPngBytes || *size > kMaxPngBytes) return false;
  auto bytes = base64_decode(text);
  return bytes && std::equal(kPngSignature.begin(), kPngSignature.end(), bytes->begin());
}

}  // namespace

std::string capture_name_of(std::string_view helper_name, bool english) {
  struct Kept {
    char32_t scalar;
    std::string_view bytes;
  };
  std::vector<Kept> kept;
  std::size_t at = 0;
  // Counts kept scalars, not bytes, and dropped controls do not count. Trimming comes after the
  // cut, so leading spaces use up the limit: 10 spaces before 300 letters keep only 230 letters.
  while (at < helper_name.size() && kept.size() < kMaxCaptureNameChars) {
    const std::size_t start = at;
    const auto c = decode_utf8_scalar(helper_name, at);
    if (!c) break;  // JSON texts are valid UTF-8; this only guards the loop
    // Each kept scalar keeps its original bytes, so the name is rebuilt without re-encoding.
    if (!is_control(*c)) kept.push_back({*c, helper_name.substr(start, at - start)});
  }
  std::size_t begin = 0;
  std::size_t end = kept.size();
  while (begin < end && is_white_space(kept[begin].scalar)) ++begin;
  while (end > begin && is_white_space(kept[end - 1].scalar)) --end;
  // A name of only controls and spaces, such as a tab and a space, falls back to the default name.
  if (begin == end) return default_capture_name(english);
  std::string name;
  for (std::size_t i = begin; i < end; ++i) name += kept[i].bytes;
  return name;
}

Result<std::optional<WindowCapture>> read_capture_output(const HelperExit& exit, bool english) {
  if (!exit.exited_zero || exit.output_cut || exit.timed_out) return capture_failed_error();
  auto parsed = parse_json_strict(exit.output);
  if (!parsed) return capture_failed_error();
  const nlohmann::json& object = *parsed;

  if (!is_true(member(object, "ok"))) {
    const auto& code = member(object, "code");
    if (code.is_string() && code.get_ref<const std::string&>() == "CAPTURE_PERMISSION") {
      return capture_permission_error(english);
    }
    return capture_failed_error();
  }
  // Cancellation is read only once ok is true, and it needs no png or sizes.
  if (is_true(member(object, "cancelled"))) return std::optional<WindowCapture>{};

  const auto& png = member(object, "png");
  if (!png.is_string() || !is_png_base64(png.get_ref<const std::string&>())) {
    return capture_failed_error();
  }
  const auto& name = member(object, "name");
  const auto& captured_at = member(object, "capturedAt");
  // Only checked to be a string; its text is passed on as received.
  if (!captured_at.is_string()) return capture_failed_error();
  // Both sides must be whole numbers that fit 32 bits, or the whole capture fails.
  const auto width = pixel_count(member(object, "width"));
  const auto height = pixel_count(member(object, "height"));
  if (!width || !height) return capture_failed_error();

  // A missing or non-string name becomes the default name instead of failing the capture.
  return std::optional<WindowCapture>(
      WindowCapture{name.is_string() ? capture_name_of(name.get_ref<const std::string&>(), english)
                                     : default_capture_name(english),
                    png.get<std::string>(), captured_at.get<std::string>(), *width, *height});
}

// Null for a cancelled picker; scope and mime are fixed because every accepted capture passed
// is_png_base64.
platform::Json write_window_capture(const std::optional<WindowCapture>& capture) {
  if (!capture) return nullptr;
  platform::Json reply;
  reply["name"] = capture->name;
  reply["bytes"] = capture->bytes;
  reply["capturedAt"] = capture->captured_at;
  reply["scope"] = "snapshot";
  reply["width"] = capture->width;
  reply["height"] = capture->height;
  reply["mime"] = "image/png";
  return reply;
}

}  // namespace tavro::capture
