// One run of the helper: the mode the arguments select, bounded by its time limit.
#pragma once

#include <chrono>
#include <string>

#include "helper_args.hpp"

namespace tavro::capture_helper {

struct HelperLimits {
  std::chrono::milliseconds picker{120'000};
  std::chrono::milliseconds dropped_window{30'000};
};

struct HelperRun {
  std::string output;      // the JSON object to print
  bool abandoned = false;  // the time limit decided while the capture thread still runs
};

// The capture runs on a thread of its own; the caller's thread waits for it at most the
// mode's limit. When `abandoned` is set the process must end without returning from main (the
// thread may be blocked inside Xlib).
HelperRun run_helper(const HelperArgs& args, const HelperLimits& limits);

}  // namespace tavro::capture_helper
