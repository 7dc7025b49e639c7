/*
 * Places the bar window either over a notch or in the normal way, and keeps the notch it last
 * accepted. place_bar_window picks a monitor, probes for a notch (one may be simulated through an
 * environment variable), plans the placement and then applies it with place_over_notch or
 * place_normally. Both of these call a setter only when the current value differs from the plan.
 * The accepted notch lives in one process-wide slot guarded by a mutex. update_notch writes to it
 * and sends the event only when the value changed.
 */
#include "windows/bar_placement.hpp"

#include <cstdlib>
#include <mutex>

#include <nlohmann/json.hpp>

#include "lib/native_state.hpp"
#include "windows/emit.hpp"

namespace tavro::windows {
namespace {

struct NotchSlot {
  std::mutex mutex;
  std::optional<NotchInfo> value;  // empty until the first placement in notch mode or out
};

// A function-local static, so it is created once, on first use, and thread-safely under C++11
// rules.
NotchSlot& notch_slot() {
  static NotchSlot slot;
  return slot;
}

bool always_on_top_setting(app::App& app) {
  auto* state = app.state<app::NativeState>();
  if (state == nullptr) return true;
  auto settings = state->settings.lock();
  // Missing state and a lock that yields nothing both read as "always on top".
  return settings ? (*settings)->always_on_top : true;  // a broken lock reads as on
}

// The bar's own monitor is tried first, then the primary one, then the first in the list. With
// none of these, place_bar_window returns false.
std::optional<platform::Monitor> bar_monitor(platform::Screens& screens) {
  if (auto monitor = screens.window_monitor(kBar)) return monitor;
  if (auto monitor = screens.primary_monitor()) return monitor;
  auto all = screens.monitors();
  if (!all.empty()) return all.front();
  return std::nullopt;
}

std::optional<std::string_view> simulate_notch_variable() {
  const char* value = std::getenv(kSimulateNotchVariable);
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

Status place_over_notch(app::App& app, platform::Screens& screens, const NotchPlacement& plan) {
  auto level = screens.has_top_edge_level(kBar);
  if (!level.ok()) return window_action_error();
  // The top-edge level is only set when the window does not already have it.
  if (!level.value() && !screens.set_top_edge_level(kBar).ok()) return window_action_error();
  auto size = screens.outer_size(kBar);
  if (!size.ok()) return window_action_error();
  if (size.value() != plan.frame && !screens.set_outer_size(kBar, plan.frame).ok()) {
    return window_action_error();
  }
  auto position = screens.outer_position(kBar);
  if (!position.ok()) return window_action_error();
  if (position.value() != plan.position && !screens.set_position(kBar, plan.position).ok()) {
    return window_action_error();
  }
  update_notch(app, plan.notch);
  return Ok{};
}

Status place_normally(app::App& app, platform::Screens& screens, const NormalPlacement& plan,
                      bool center, bool always_on_top) {
  auto size = screens.outer_size(kBar);
  auto position = screens.outer_position(kBar);
  if (!size.ok() || !position.ok()) return window_action_error();
  // The target x is worked out from the current position before any resize.
  const platform::PixelPoint target{normal_bar_x(plan, center, position.value().x), plan.top};
  if (size.value() != plan.size && !screens.set_outer_size(kBar, plan.size).ok()) {
    return window_action_error();
  }
  if (position.value() != target && !screens.set_position(kBar, target).ok()) {
    return window_action_error();
  }
  // This holds only after a notch placement stored a notch. Leaving notch mode restores the
  // setting's always-on-top and stores an empty NotchInfo.
  if (read_notch().has_notch) {
    // Leaving notch mode: back to the plain "always on top" of the settings.
    if (!screens.set_always_on_top(kBar, always_on_top).ok()) return window_action_error();
    update_notch(app, NotchInfo{});
  }
  return Ok{};
}

}  // namespace

Result<bool> place_bar_window(app::App& app, bool center) {
  if (!app.platform().window_exists(kBar)) return window_action_error();
  auto* screens = app.state<platform::Screens>();
  // Without Screens state or a monitor, the result is false rather than an error, and nothing has
  // changed.
  if (screens == nullptr) return false;
  const auto monitor = bar_monitor(*screens);
  if (!monitor) return false;
  const auto probe = probe_notch(parse_simulated_notch(simulate_notch_variable()), monitor);
  const bool on_top = always_on_top_setting(app);
  const auto plan = plan_bar_placement(*monitor, probe, on_top);
  if (const auto* notch = std::get_if<NotchPlacement>(&plan)) {
    auto placed = place_over_notch(app, *screens, *notch);
    if (!placed.ok()) return std::move(placed).error();
    return true;
  }
  if (const auto* normal = std::get_if<NormalPlacement>(&plan)) {
    auto placed = place_normally(app, *screens, *normal, center, on_top);
    if (!placed.ok()) return std::move(placed).error();
    return true;
  }
  // Reached only when the plan holds neither placement kind.
  return false;
}

NotchInfo read_notch() {
  auto& slot = notch_slot();
  std::lock_guard lock(slot.mutex);
  // Before the first store this gives a default NotchInfo.
  return slot.value.value_or(NotchInfo{});
}

void update_notch(app::App& app, const NotchInfo& notch) {
  bool changed = false;
  {
    auto& slot = notch_slot();
    std::lock_guard lock(slot.mutex);
    // The change is judged against the old value before it is overwritten. The event is sent after
    // the lock is released.
    changed = notch_changed(slot.value, notch);
    slot.value = notch;
  }
  if (changed) (void)emit_to_label(app, kBar, kWidgetNotchEvent, notch_payload(notch));
}

std::string notch_payload(const NotchInfo& notch) {
  // No notch gives the JSON literal null. Otherwise width and height come out in that order,
  // because ordered_json keeps the order of insertion.
  if (!notch.has_notch) return "null";
  nlohmann::ordered_json payload;
  payload["width"] = notch.width;
  payload["height"] = notch.height;
  return payload.dump();
}

void reset_notch_for_test() {
  auto& slot = notch_slot();
  std::lock_guard lock(slot.mutex);
  slot.value.reset();
}

app::CommandOutcome widget_notch(app::CommandCall&) {
  // The payload text is parsed back, so the command answers with the same JSON that the event
  // carries.
  return platform::Json::parse(notch_payload(read_notch()));
}

}  // namespace tavro::windows
