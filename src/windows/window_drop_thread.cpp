#include "windows/window_drop_thread.hpp"

#include <chrono>

#include <nlohmann/json.hpp>

#include "lib/crash/thread_names.hpp"
#include "tavro/common/uuid.hpp"

namespace tavro::windows {
namespace {

constexpr const char* kBarLabel = "bar";

// Each read asks the system afresh: the tracker reads the button twice in a pass on purpose.
class SystemSensors final : public DropSensors {
 public:
  explicit SystemSensors(WindowDropSources& sources) : sources_(sources) {}

  bool left_button_down() override {
    auto s = sources_.pointer->sample();
    return s && s->left_button;
  }
  bool escape_down() override {
    auto s = sources_.pointer->sample();
    return s && s->escape;
  }
  std::optional<DropPoint> pointer() override {
    auto s = sources_.pointer->sample();
    if (!s) return std::nullopt;
    return DropPoint{s->x, s->y};
  }
  std::optional<BarFrame> bar_frame() override {
    return sources_.bar_frame ? sources_.bar_frame() : std::nullopt;
  }
  std::optional<std::vector<platform::SystemWindow>> list_windows() override {
    return sources_.windows->list_system_windows();
  }

 private:
  WindowDropSources& sources_;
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
                      WindowDropSources sources, const std::atomic<bool>& stop) {
  if (stop.load() || !sources.pointer || !sources.windows) return;
  SystemSensors sensors(sources);
  WindowDropTracker tracker(new_token);
  while (!stop.load()) {
    DropPass pass = tracker.pass(sensors, DropClock::now());
    if (pass.offer && !pass.offer->token.empty()) store_window_offer(state, std::move(*pass.offer));
    for (const auto& event : pass.events) {
      // Without a token nothing could ever take the offer.
      if (event.kind == DropEvent::Kind::kOffer && event.token.empty()) continue;
      platform.emit_to_label(kBarLabel, event_name(event), event_payload(event));
    }
    std::this_thread::sleep_for(pass.sleep);
  }
}

std::optional<std::thread> start_window_drop_thread(platform::Platform& platform,
                                                    std::shared_ptr<WindowDropState> state,
                                                    WindowDropSources sources,
                                                    std::shared_ptr<std::atomic<bool>> stop) {
  return crash::start_named_thread(
      "tavro-window-drop", [&platform, state = std::move(state), sources = std::move(sources),
                            stop = std::move(stop)]() mutable {
        window_drop_loop(platform, *state, std::move(sources), *stop);
      });
}

}  // namespace tavro::windows
