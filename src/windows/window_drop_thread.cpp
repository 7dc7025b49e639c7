#include "windows/window_drop_thread.hpp"

#include <chrono>
#include <utility>

#include <nlohmann/json.hpp>

#include "tavro/common/uuid.hpp"

namespace tavro::windows {
namespace {

constexpr const char* kBarLabel = "bar";

// Each read asks the system afresh (the tracker reads the button twice in a pass on purpose),
// except Escape, which comes from the sample that just gave the button. A pass asks for Escape
// once, right after its first button read; the keys are read with that sample only.
class SystemSensors final : public DropSensors {
 public:
  SystemSensors(WindowDropSources& sources, WindowDropCounts& counts)
      : sources_(sources), counts_(counts) {}

  void begin_pass() { escape_read_ = false; }

  bool left_button_down() override {
    button_sample_ =
        escape_read_ ? sources_.pointer->sample_without_keys() : sources_.pointer->sample();
    return button_sample_ && button_sample_->left_button;
  }
  bool escape_down() override {
    escape_read_ = true;
    auto s = std::exchange(button_sample_, std::nullopt);
    if (!s) s = sources_.pointer->sample();
    return s && s->escape;
  }
  std::optional<DropPoint> pointer() override {
    auto s = sources_.pointer->sample_without_keys();
    if (!s) return std::nullopt;
    return DropPoint{s->x, s->y};
  }
  std::optional<BarFrame> bar_frame() override {
    return sources_.bar_frame ? sources_.bar_frame() : std::nullopt;
  }
  std::optional<std::vector<platform::SystemWindow>> list_windows() override {
    ++counts_.fresh_lists;
    return sources_.windows->list_system_windows();
  }
  std::optional<std::vector<platform::SystemWindow>> resting_windows() override {
    return sources_.windows->resting_system_windows();
  }

 private:
  WindowDropSources& sources_;
  WindowDropCounts& counts_;
  std::optional<platform::PointerSample> button_sample_;
  bool escape_read_ = false;
};

std::string new_token() { return new_uuid_v4_text().value_or(std::string()); }

}  // namespace

std::string event_name(const DropEvent& event) {
  switch (event.kind) {
    case DropEvent::Kind::kDragShown:
      return "tavro:window-drag";
    case DropEvent::Kind::kDragPoint:
      return "tavro:window-drag-point";
    case DropEvent::Kind::kOffer:
      break;
  }
  return "tavro:window-offer";
}

std::string event_payload(const DropEvent& event) {
  switch (event.kind) {
    case DropEvent::Kind::kDragShown:
      return event.shown ? "true" : "false";
    case DropEvent::Kind::kDragPoint:
      return nlohmann::ordered_json{{"x", event.x}, {"y", event.y}}.dump();
    case DropEvent::Kind::kOffer:
      break;
  }
  return nlohmann::ordered_json{{"token", event.token}}.dump();
}

void window_drop_loop(platform::Platform& platform, WindowDropState& state,
                      WindowDropSources sources, StopFlag& stop) {
  if (stop.is_set() || !sources.pointer || !sources.windows) return;
  WindowDropCounts counts;
  SystemSensors sensors(sources, counts);
  WindowDropTracker tracker(new_token);
  while (!stop.is_set()) {
    sensors.begin_pass();
    DropPass pass = tracker.pass(sensors, DropClock::now());
    ++counts.passes;
    if (&window_drop_pass_probe != nullptr) window_drop_pass_probe(counts);
    if (pass.offer && !pass.offer->token.empty()) store_window_offer(state, std::move(*pass.offer));
    for (const auto& event : pass.events) {
      // Without a token nothing could ever take the offer.
      if (event.kind == DropEvent::Kind::kOffer && event.token.empty()) continue;
      // The bar is gone: nobody is left to show a drop target to.
      if (event.kind == DropEvent::Kind::kDragShown && !platform.window_exists(kBarLabel)) return;
      platform.emit_to_label(kBarLabel, event_name(event), event_payload(event));
    }
    if (!stop.sleep_for(pass.sleep)) return;
  }
}

}  // namespace tavro::windows
