// Starting the window-drop thread with the bar window, and the bar's frame it measures drops
// against.
#pragma once

#include <optional>

#include "lib/app.hpp"
#include "windows/background_threads.hpp"
#include "windows/window_drop_tracker.hpp"

namespace tavro::windows {

// The frame in points: outer position and size divided by the scale; nothing when the bar is
// hidden or the scale is not in (0, 16].
std::optional<BarFrame> bar_frame_points(bool visible, double x, double y, double width,
                                         double height, double scale);

// The bar window's frame as it is placed now (visibility, outer position and size, scale from
// the registered Screens); nothing when the bar is gone or hidden or a query fails.
std::optional<BarFrame> read_bar_frame(app::App& app);

// Starts "tavro-window-drop" over the registered DesktopWatch (nothing to watch without one)
// with a stop flag that the bar's destruction (and the end of the event loop) sets. False when
// the system refused the thread.
bool start_window_drop(app::App& app, BackgroundThreads& threads);

}  // namespace tavro::windows
