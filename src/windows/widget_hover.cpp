#include "windows/widget_hover.hpp"

#include "platform/pointer.hpp"
#include "platform/screens.hpp"
#include "windows/emit.hpp"
#include "windows/hit_regions.hpp"

namespace tavro::windows {
namespace {

constexpr int kResendAfterPasses = 15;

}  // namespace

HoverStep HoverStepper::step(bool over) {
  HoverStep out;
  const bool ignore = !over;
  if (last_ignore_ != ignore) {
    out.set_ignore = ignore;
    last_ignore_ = ignore;
  }
  ++passes_since_send_;
  if (passes_since_send_ > kResendAfterPasses || last_sent_ != over) {
    out.send = over;
    last_sent_ = over;
    passes_since_send_ = 0;
  }
  return out;
}

void widget_hover_loop(app::App& app, StopFlag& stop) {
  auto* screens = app.state<platform::Screens>();
  auto* widget = app.state<WidgetState>();
  auto* pointers = app.state<platform::PointerSource>();
  if (screens == nullptr || widget == nullptr) return;
  // No reader (a session without X, such as Wayland): the pointer cannot be followed, so the
  // bar keeps taking every click rather than letting all of them through.
  std::unique_ptr<platform::PointerReader> pointer = pointers ? pointers->open() : nullptr;
  if (pointer == nullptr) return;
  HoverStepper stepper;
  for (;;) {
    if (stop.is_set()) return;
    // Visibility, scale and position in one trip to the main thread: the pass runs some thirty
    // times a second for as long as the program lives. A missing bar fails and ends the thread.
    auto shown = screens->shown_window(kBar);
    if (!shown.ok()) return;
    bool over = false;
    if (const auto& bar = shown.value()) {
      if (auto at = pointer->read()) {
        auto regions = widget->regions.lock();
        if (!regions) return;
        const HitRegions copy = **regions;
        regions.reset();
        over = pointer_over_regions(copy, {at->x, at->y}, bar->outer_position, bar->scale);
      }
    }
    const auto step = stepper.step(over);
    if (step.set_ignore && !screens->set_ignore_pointer(kBar, *step.set_ignore).ok()) return;
    if (step.send) (void)emit_to_window(app, kWidgetHoverEvent, *step.send);
    if (stop.is_set() || !stop.sleep_for(kHoverPeriod)) return;
  }
}

bool start_widget_hover(app::App& app, BackgroundThreads& threads) {
  auto stop = std::make_shared<StopFlag>();
  app.platform().add_window_listener(kBar, [stop](const platform::WindowEvent& event) {
    if (event.kind == platform::WindowEventKind::kDestroyed) stop->set();
  });
  return threads.start(
      kHoverThreadName, [&app](StopFlag& flag) { widget_hover_loop(app, flag); }, stop);
}

}  // namespace tavro::windows
