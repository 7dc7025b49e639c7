// The thread "tavro-window-drop": samples the desktop every 50 or 100 ms through the tracker
// and tells the bar page what it sees.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/global_pointer.hpp"
#include "platform/platform.hpp"
#include "platform/window_list.hpp"
#include "windows/background_threads.hpp"
#include "windows/window_drop_tracker.hpp"
#include "windows/window_offer.hpp"

namespace tavro::windows {

inline constexpr const char* kWindowDropThreadName = "tavro-window-drop";

struct WindowDropSources {
  std::shared_ptr<platform::GlobalPointer> pointer;
  std::shared_ptr<platform::WindowList> windows;
  // The bar's outer frame in points; nothing when it is hidden or cannot be read.
  std::function<std::optional<BarFrame>()> bar_frame;
};

// What the thread has done so far: its passes, and how often it asked for the window list
// afresh (only ever while the left button is down or a window is followed).
struct WindowDropCounts {
  std::uint64_t passes = 0;
  std::uint64_t fresh_lists = 0;
};

// Told the counts after every pass when a build defines it (the end-to-end test program does).
void window_drop_pass_probe(const WindowDropCounts& counts) __attribute__((weak));

// The payload text of each bar event: tavro:window-drag, tavro:window-drag-point,
// tavro:window-offer.
std::string event_name(const DropEvent& event);
std::string event_payload(const DropEvent& event);

// Runs passes until `stop` is set or the bar can no longer be told that the drop target shows;
// a new offer replaces the pending one in `state` before its event goes out.
void window_drop_loop(platform::Platform& platform, WindowDropState& state,
                      WindowDropSources sources, StopFlag& stop);

}  // namespace tavro::windows
