// The hover thread "tavro-widget-hover": every 30 ms it reads the pointer on a display
// connection of its own, lets clicks through the bar when the pointer is outside every hit
// region and takes them again inside one, and tells the bar page (`tavro:widget-hover`). A pass
// allocates nothing and asks the main thread only after the bar changed.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include "lib/app.hpp"
#include "platform/screens.hpp"
#include "windows/background_threads.hpp"

namespace tavro::windows {

inline constexpr auto kHoverPeriod = std::chrono::milliseconds(30);
inline constexpr const char* kWidgetHoverEvent = "tavro:widget-hover";
inline constexpr const char* kHoverThreadName = "tavro-widget-hover";

// What one pass does after it knows whether the pointer is over the widget.
struct HoverStep {
  std::optional<bool> set_ignore;  // change the click-through flag to this
  std::optional<bool> send;        // send this hover value
};

// The pass-to-pass memory: the flag and the value last given (unset at first, so the first pass
// sets and sends), and the passes since the last send. The page hears every change and,
// unchanged, about every 16 passes (a page that reloaded learns the state within half a second).
class HoverStepper {
 public:
  HoverStep step(bool over);

 private:
  std::optional<bool> last_ignore_;
  std::optional<bool> last_sent_;
  int passes_since_send_ = 0;
};

// The bar's visibility, scale and position as last asked of the main thread, asked again only
// when the platform's count of changes moved on (every time when it keeps none): the pass runs
// some thirty times a second for as long as the program lives.
class ShownBar {
 public:
  explicit ShownBar(std::shared_ptr<const std::atomic<std::uint64_t>> changes)
      : changes_(std::move(changes)) {}
  // Nothing when the question failed (the bar is gone).
  const std::optional<platform::ShownWindow>* current(platform::Screens& screens);

 private:
  std::shared_ptr<const std::atomic<std::uint64_t>> changes_;
  std::optional<std::uint64_t> seen_;
  std::optional<std::optional<platform::ShownWindow>> known_;
};

// The thread's body; ends when the bar is gone, a window query fails, the regions' lock is
// broken, or `stop` is set.
void widget_hover_loop(app::App& app, StopFlag& stop);

// Starts the thread with a stop flag that the bar's destruction (and the end of the event
// loop) sets. False when the system refused a thread.
bool start_widget_hover(app::App& app, BackgroundThreads& threads);

}  // namespace tavro::windows
