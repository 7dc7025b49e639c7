/*
 * Measures the bar window's frame in points and starts the window-drop thread over it.
 * read_bar_frame asks the platform and the registered Screens for visibility, outer position, size
 * and scale, and converts them through bar_frame_points. start_window_drop gives window_drop_loop
 * the DesktopWatch as both pointer and window source plus that frame reader, and destroying the
 * bar sets the thread's stop flag.
 */
#include "windows/window_drop_startup.hpp"

#include <memory>

#include "platform/desktop_watch.hpp"
#include "platform/screens.hpp"
#include "windows/emit.hpp"
#include "windows/window_drop_thread.hpp"
#include "windows/window_offer.hpp"

namespace tavro::windows {

std::optional<BarFrame> bar_frame_points(bool visible, double x, double y, double width,
                                         double height, double scale) {
  // The negated range test also rejects a NaN scale, because every comparison with NaN is false.
  // Example: x 2880 at scale 2 gives 1440 points.
  if (!visible || !(scale > 0 && scale <= 16)) return std::nullopt;
  return BarFrame{x / scale, y / scale, width / scale, height / scale};
}

std::optional<BarFrame> read_bar_frame(app::App& app) {
  auto* screens = app.state<platform::Screens>();
  auto& platform = app.platform();
  if (screens == nullptr || !platform.window_exists(kBar)) return std::nullopt;
  const bool visible = platform.is_window_visible(kBar);
  if (!visible) return std::nullopt;
  auto position = screens->outer_position(kBar);
  auto size = screens->outer_size(kBar);
  auto scale = screens->scale_factor(kBar);
  if (!position.ok() || !size.ok() || !scale.ok()) return std::nullopt;
  return bar_frame_points(visible, position->x, position->y, size->width, size->height,
                          scale.value());
}

bool start_window_drop(app::App& app, BackgroundThreads& threads) {
  auto watch = app.shared_state<platform::DesktopWatch>();
  auto* drops = app.state<WindowDropState>();
  // Reported as started, so a missing watch or drop state never counts as a refused thread.
  if (!watch || drops == nullptr) return true;  // no display to watch

  // The frame reader captures app by reference, so app must outlive the thread.
  WindowDropSources sources{watch, watch, [&app] { return read_bar_frame(app); }};
  auto stop = std::make_shared<StopFlag>();
  // The listener keeps its own share of the stop flag, so it stays valid after this function
  // returns.
  app.platform().add_window_listener(kBar, [stop](const platform::WindowEvent& event) {
    if (event.kind == platform::WindowEventKind::kDestroyed) stop->set();
  });
  return threads.start(
      kWindowDropThreadName,
      [&app, drops, sources = std::move(sources)](StopFlag& flag) mutable {
        window_drop_loop(app.platform(), *drops, std::move(sources), flag);
      },
      stop);
}

}  // namespace tavro::windows
