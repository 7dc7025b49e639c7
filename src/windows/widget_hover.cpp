#include "windows/widget_hover.hpp"

#include "platform/pointer.hpp"
#include "platform/screens.hpp"
#include "windows/emit.hpp"
#include "windows/hit_regions.hpp"

namespace tavro::windows {
namespace {

constexpr int kResendAfterPasses = 15;

}  // namespace

const std::optional<platform::ShownWindow>* ShownBar::current(platform::Screens& screens) {
  // The count is read before asking, so a change made while the answer comes is seen next time.
  const auto changes =
      changes_ ? std::optional(changes_->load(std::memory_order_acquire)) : std::nullopt;
  if (!known_ || !changes || changes != seen_) {
    auto answer = screens.shown_window(kBar);
    if (!answer.ok()) return nullptr;
    known_ = answer.value();
    seen_ = changes;
  }
  return &*known_;
}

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
  HitRegionCopy copy;
  ShownBar shown(screens->shown_window_changes(kBar));
  for (;;) {
    if (stop.is_set()) return;
    // A missing bar fails and ends the thread.
    const auto* bar_state = shown.current(*screens);
    if (bar_state == nullptr) return;
    bool over = false;
    if (const auto& bar = *bar_state) {
      if (auto at = pointer->read()) {
        auto regions = widget->regions.lock();
        if (!regions) return;
        copy.assign(**regions);
        regions.reset();
        over = pointer_over_regions(copy.view(), {at->x, at->y}, bar->outer_position, bar->scale);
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
