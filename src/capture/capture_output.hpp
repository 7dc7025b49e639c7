// What the capture helper answered, read into the reply of the capture commands. Pure: the
// process is run elsewhere (capture_task).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/command_request.hpp"
#include "tavro/common/result.hpp"

namespace tavro::capture {

inline constexpr std::size_t kMaxHelperOutputBytes = 37'748'736;
inline constexpr std::size_t kMinPngBytes = 8;
inline constexpr std::size_t kMaxPngBytes = 26'214'400;
inline constexpr std::size_t kMaxCaptureNameChars = 240;

// The reply of capture_window and capture_dropped_window; null when the picker was cancelled.
struct WindowCapture {
  std::string name;
  std::string bytes;  // the PNG as standard base64
  std::string captured_at;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  bool operator==(const WindowCapture&) const = default;
};

// How the helper process ended, as capture_task saw it.
struct HelperExit {
  bool exited_zero = false;  // ran to its end with status 0
  bool output_cut = false;   // printed more than kMaxHelperOutputBytes
  bool timed_out = false;    // we stopped it
  std::string output;        // standard output, at most kMaxHelperOutputBytes
};

// CAPTURE_FAILED for every failure except the helper's own CAPTURE_PERMISSION, which speaks
// the student's language. Nothing when the student cancelled the picker.
Result<std::optional<WindowCapture>> read_capture_output(const HelperExit& exit, bool english);

// The helper's name without control characters, at most 240 characters, trimmed; the default
// name in the student's language when nothing is left.
std::string capture_name_of(std::string_view helper_name, bool english);

// {"name","bytes","capturedAt","scope":"snapshot","width","height","mime":"image/png"} or null.
platform::Json write_window_capture(const std::optional<WindowCapture>& capture);

}  // namespace tavro::capture
