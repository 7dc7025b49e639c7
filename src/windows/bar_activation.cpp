#include "windows/bar_activation.hpp"

#include <utility>

#include "platform/screens.hpp"
#include "windows/bar_language.hpp"
#include "windows/bar_placement.hpp"
#include "windows/emit.hpp"
#include "windows/hit_regions.hpp"
#include "windows/launch.hpp"

namespace tavro::windows {
namespace {

Status show_steps(app::App& app) {
  auto& platform = app.platform();
  if (auto* screens = app.state<platform::Screens>()) {
    if (!screens->unminimize(kBar).ok()) return window_action_error();
  }
  // Before it is shown, so that its first frame is in the chosen language.
  tell_bar_chosen_language(app);
  if (!platform.show_window(kBar).ok()) return window_action_error();
  if (auto expanded = apply_bar_expanded(app, true); !expanded.ok()) return expanded;
  if (!platform.focus_window(kBar).ok()) return window_action_error();
  return emit_to_window(app, kBarActivatedEvent, true);
}

}  // namespace

Status reveal_bar(app::App& app) {
  auto& platform = app.platform();
  if (!platform.window_exists(kBar)) return window_action_error();
  if (auto* screens = app.state<platform::Screens>()) {
    if (!screens->unminimize(kBar).ok()) return window_action_error();
  }
  tell_bar_chosen_language(app);
  // The bar is made not to take the focus when it is mapped; nothing here asks for it.
  if (!platform.show_window(kBar).ok()) return window_action_error();
  return apply_bar_expanded(app, false);
}

Status show_bar_window(app::App& app) {
  auto& platform = app.platform();
  if (!platform.window_exists(kBar)) return window_action_error();
  if (platform.on_main_thread()) {
    show_bar_on_main_thread(app);
  } else {
    platform.post([&app] { show_bar_on_main_thread(app); });
  }
  return Ok{};
}

void show_bar_on_main_thread(app::App& app) {
  if (auto* page = app.state<BarPageState>(); page != nullptr && !page->listening) {
    page->activation_waiting = true;
    return;
  }
  if (auto shown = show_steps(app); !shown.ok()) emit_native_error(app, kBar, shown.error());
}

void bar_page_listening(app::App& app) {
  auto* page = app.state<BarPageState>();
  if (page == nullptr) return;
  page->listening = true;
  if (std::exchange(page->activation_waiting, false)) show_bar_on_main_thread(app);
}

Status apply_bar_expanded(app::App& app, bool expanded) {
  if (!app.platform().window_exists(kBar)) return window_action_error();
  if (auto placed = place_bar_window(app, false); !placed.ok()) return std::move(placed).error();
  // After the placement: the default region depends on the notch it has just stored.
  auto regions = update_widget_regions(app, kBar, default_hit_region(expanded));
  if (!regions.ok()) return std::move(regions).error();
  return emit_to_window(app, kBarExpandedEvent, expanded);
}

void on_second_instance(app::App& app, const platform::SecondLaunch& launch) {
  for (const auto& argument : launch.args) {
    if (argument == kAutostartArgument) return;
  }
  (void)show_bar_window(app);
}

app::CommandOutcome activate_bar(app::CommandCall& call) {
  auto shown = show_bar_window(call.app());
  if (!shown.ok()) return std::move(shown).error();
  return platform::Json();
}

app::CommandOutcome show_bar(app::CommandCall& call) {
  auto shown = reveal_bar(call.app());
  if (!shown.ok()) return std::move(shown).error();
  return platform::Json();
}

app::CommandOutcome set_bar_expanded(app::CommandCall& call) {
  auto expanded = call.args().required<bool>("expanded");
  if (!expanded) return std::move(expanded).rejection();
  auto applied = apply_bar_expanded(call.app(), *expanded);
  if (!applied.ok()) return std::move(applied).error();
  return platform::Json();
}

app::CommandOutcome bar_ready(app::CommandCall& call) {
  if (call.window_label() != kBar) return window_action_error();
  bar_page_listening(call.app());
  return platform::Json();
}

}  // namespace tavro::windows
