// The blocking part of a capture: write the helper program into the cache folder, run it with
// the mode's arguments, and read its answer.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/capture_output.hpp"
#include "capture/helper_process.hpp"
#include "tavro/common/result.hpp"
#include "tavro/common/secret_bytes.hpp"

namespace tavro::capture {

inline constexpr const char* kHelperFileName = "tavro-capture-helper";

// Where and what the helper is. The program's own setup is the embedded helper in the
// application's cache folder; tests register another one as managed state.
struct CaptureHelperSetup {
  std::optional<std::filesystem::path> cache_folder;  // nothing: the application's
  ByteView image;
  HelperBounds bounds;
  // Where the started helper is counted; the program's is its managed RunningHelpers.
  std::shared_ptr<RunningHelpers> running = std::make_shared<RunningHelpers>();
};

// The embedded helper with the standard bounds; the cache folder is the application's.
CaptureHelperSetup default_capture_helper_setup();

// No cache folder is CAPTURE_FAILED. A failure to write the helper file comes back as the
// write reported it; every other
// failure is CAPTURE_FAILED (or the helper's CAPTURE_PERMISSION). Nothing when cancelled.
Result<std::optional<WindowCapture>> capture_task(const CaptureHelperSetup& setup,
                                                  const std::vector<std::string>& args,
                                                  bool english);

}  // namespace tavro::capture
