// The capture helper's answer: whatever the helper prints, the reader either refuses it with
// one of its two codes or gives a reply whose PNG, size and name keep the promised bounds, and
// which writes as JSON.
#include <cstddef>
#include <cstdint>
#include <string>

#include "capture/capture_output.hpp"
#include "fuzz_input.hpp"
#include "tavro/common/base64.hpp"
#include "tavro/common/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavro;
  using namespace tavro::capture;
  using fuzz::require;
  // The helper's output is never longer than this; larger inputs only slow the run.
  if (size > 1 << 20) return 0;
  const std::string text(fuzz::as_text(data, size));
  for (const bool english : {false, true}) {
    const auto result = read_capture_output(HelperExit{true, false, false, text}, english);
    if (!result) {
      const auto& code = result.error().code;
      require(code == "CAPTURE_FAILED" || code == "CAPTURE_PERMISSION", "only the two codes");
      continue;
    }
    const auto reply = write_window_capture(*result);
    require(!reply.dump().empty(), "the reply writes as JSON");
    if (!result->has_value()) continue;
    const WindowCapture& capture = **result;
    const auto png = base64_decode(capture.bytes);
    require(png && png->size() >= kMinPngBytes && png->size() <= kMaxPngBytes, "PNG size");
    require((*png)[0] == 0x89 && (*png)[1] == 'P' && (*png)[2] == 'N' && (*png)[3] == 'G',
            "PNG signature");
    const auto chars = utf8_scalar_count(capture.name);
    require(chars && *chars >= 1 && *chars <= kMaxCaptureNameChars, "name length");
    for (unsigned char c : capture.name) require(c >= 0x20 && c != 0x7F, "no control bytes");
    require(capture.name.front() != ' ' && capture.name.back() != ' ', "name trimmed");
  }
  return 0;
}
