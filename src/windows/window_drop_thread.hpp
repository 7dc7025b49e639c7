// The thread "tavro-window-drop": samples the desktop every 50 or 100 ms through the tracker
// and tells the bar page what it sees.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "lib/app.hpp"
#include "platform/global_pointer.hpp"
#include "platform/window_list.hpp"
#include "windows/window_drop_tracker.hpp"
#include "windows/window_offer.hpp"

namespace tavro::windows {

struct WindowDropSources {
  std::shared_ptr<platform::GlobalPointer> pointer;
  std::shared_ptr<platform::WindowList> windows;
  // The bar's outer frame in points; nothing when it is hidden or cannot be read.
  std::function<std::optional<BarFrame>()> bar_frame;
};

// The payload text of each bar event: tavro:window-drag, tavro:window-drag-point,
// tavro:window-offer.
std::string event_name(const DropEvent& event);
std::string event_payload(const DropEvent& event);

// Runs passes until `stop` is set; a new offer replaces the pending one in `state` before its
// event goes out.
void window_drop_loop(platform::Platform& platform, WindowDropState& state,
                      WindowDropSources sources, const std::atomic<bool>& stop);

// Starts the thread; nothing when the system refuses one.
std::optional<std::thread> start_window_drop_thread(platform::Platform& platform,
                                                    std::shared_ptr<WindowDropState> state,
                                                    WindowDropSources sources,
                                                    std::shared_ptr<std::atomic<bool>> stop);

}  // namespace tavro::windows
