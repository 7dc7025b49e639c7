#include "windows/window_drop_startup.hpp"

#include "platform/desktop_watch.hpp"
#include "windows/window_drop_thread.hpp"
#include "windows/window_offer.hpp"

namespace tavro::windows {

std::optional<BarFrame> bar_frame_points(bool visible, double x, double y, double width,
                                         double height, double scale) {
  if (!visible || !(scale > 0 && scale <= 16)) return std::nullopt;
  return BarFrame{x / scale, y / scale, width / scale, height / scale};
}

bool start_window_drop(app::App& app) {
  auto watch = app.shared_state<platform::DesktopWatch>();
  auto drops = app.shared_state<WindowDropState>();
  if (!watch || !drops) return true;               // no display to watch
  app.manage(std::make_shared<BarFrameSource>());  // kept when the windowing layer gave one
  auto frame = app.shared_state<BarFrameSource>();

  WindowDropSources sources{watch, watch, [frame]() -> std::optional<BarFrame> {
                              return frame->read ? frame->read() : std::nullopt;
                            }};
  auto stop = std::make_shared<std::atomic<bool>>(false);
  app.platform().add_window_listener("bar", [stop](const platform::WindowEvent& event) {
    if (event.kind == platform::WindowEventKind::kDestroyed) stop->store(true);
  });
  auto thread = start_window_drop_thread(app.platform(), drops, std::move(sources), stop);
  if (!thread) return false;
  app.manage(std::make_shared<WindowDropThread>(std::move(*thread), stop));
  return true;
}

}  // namespace tavro::windows
