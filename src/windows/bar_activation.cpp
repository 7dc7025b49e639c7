#include "windows/bar_activation.hpp"

#include <cstdio>
#include <utility>

#include "platform/keyboard_hold.hpp"
#include "platform/main_timers.hpp"
#include "platform/page_reload.hpp"
#include "platform/screens.hpp"
#include "platform/window_shape.hpp"
#include "windows/bar_language.hpp"
#include "windows/bar_placement.hpp"
#include "windows/emit.hpp"
#include "windows/hit_regions.hpp"
#include "windows/launch.hpp"

namespace tavro::windows {
namespace {

// The keyboard is the bar's from the activation on: what the student types before the bar can
// take it is kept, and reaches no other window (platform::KeyboardHold).
void take_keyboard(app::App& app) {
  if (auto* hold = app.state<platform::KeyboardHold>()) (void)hold->take();
}

// The bar asked for the focus: what was kept for it goes to it, in the order typed.
void hand_keyboard_to_bar(app::App& app) {
  if (auto* hold = app.state<platform::KeyboardHold>()) hold->hand_over(kBar);
}

void let_keyboard_go(app::App& app) {
  if (auto* hold = app.state<platform::KeyboardHold>()) hold->let_go();
}

// Shows the bar and gives it the keyboard; a failure reaches the page as `tavro:native-error`.
void focus_bar(app::App& app) {
  if (!app.platform().focus_window(kBar).ok()) {
    let_keyboard_go(app);
    emit_native_error(app, kBar, window_action_error());
    return;
  }
  hand_keyboard_to_bar(app);
}

// The bar in sight, with the keyboard, once its page drew the island or the wait ran out.
void finish_showing(app::App& app, BarPageState& page) {
  page.drawn_heard = false;
  if (!std::exchange(page.awaiting_drawn, false)) return;
  if (auto* shapes = app.state<platform::WindowShapes>()) shapes->release(kBar);
  // Hidden meanwhile (closed by the student): it stays hidden.
  if (!app.platform().is_window_visible(kBar)) return let_keyboard_go(app);
  focus_bar(app);
}

// Holds the bar out of sight until its page drew the island, bounded by kBarDrawnWait. False
// where nothing can hold it or time the bound: then it is shown and focused at once.
bool hold_until_drawn(app::App& app, BarPageState* page) {
  auto* shapes = app.state<platform::WindowShapes>();
  auto* timers = app.state<platform::MainTimers>();
  if (page == nullptr || shapes == nullptr || timers == nullptr) return false;
  shapes->hold(kBar);
  page->awaiting_drawn = true;
  page->drawn_heard = false;
  const auto showing = ++page->showings;
  timers->after(std::chrono::duration_cast<std::chrono::milliseconds>(kBarDrawnWait),
                [&app, showing] {
                  auto* state = app.state<BarPageState>();
                  if (state != nullptr && state->showings == showing) finish_showing(app, *state);
                });
  return true;
}

Status show_steps(app::App& app, BarPageState* page) {
  auto& platform = app.platform();
  if (auto* screens = app.state<platform::Screens>()) {
    if (!screens->unminimize(kBar).ok()) return window_action_error();
  }
  // Before it is shown, so that its first frame is in the chosen language.
  tell_bar_chosen_language(app);
  const bool held = hold_until_drawn(app, page);
  if (!platform.show_window(kBar).ok()) return window_action_error();
  if (auto expanded = apply_bar_expanded(app, true); !expanded.ok()) return expanded;
  if (!held) {
    if (!platform.focus_window(kBar).ok()) return window_action_error();
    hand_keyboard_to_bar(app);
  }
  return emit_to_window(app, kBarActivatedEvent, true);
}

void listen_wait_over(app::App& app, std::uint64_t wait);

// An activation waits for a page that does not listen: bounded, so that it is always answered.
void wait_for_listening(app::App& app, BarPageState& page) {
  auto* timers = app.state<platform::MainTimers>();
  if (timers == nullptr || page.listen_wait_running) return;
  page.listen_wait_running = true;
  timers->after(std::chrono::duration_cast<std::chrono::milliseconds>(kBarListenWait),
                [&app, wait = ++page.listen_waits] { listen_wait_over(app, wait); });
}

// The page did not come to listen in time: it is loaded anew once; when that page does not
// listen either, the bar is shown as it is, with the keyboard and what was typed.
void listen_wait_over(app::App& app, std::uint64_t wait) {
  auto* page = app.state<BarPageState>();
  if (page == nullptr || page->listen_waits != wait) return;
  page->listen_wait_running = false;
  if (page->listening || !page->activation_waiting) return;
  auto* reload = app.state<platform::PageReload>();
  if (!page->reloaded && reload != nullptr && reload->reload(kBar)) {
    std::fprintf(stderr, "tavro: the bar's page did not listen; it is loaded anew\n");
    page->reloaded = true;
    wait_for_listening(app, *page);
    return;
  }
  std::fprintf(stderr, "tavro: the bar's page does not listen; the bar is shown as it is\n");
  page->activation_waiting = false;
  if (auto shown = show_steps(app, nullptr); !shown.ok()) {
    let_keyboard_go(app);
    emit_native_error(app, kBar, shown.error());
  }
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
  take_keyboard(app);
  auto* page = app.state<BarPageState>();
  if (page != nullptr && !page->listening) {
    page->activation_waiting = true;
    wait_for_listening(app, *page);
    return;
  }
  if (auto shown = show_steps(app, page); !shown.ok()) {
    let_keyboard_go(app);
    emit_native_error(app, kBar, shown.error());
  }
}

void bar_page_listening(app::App& app) {
  auto* page = app.state<BarPageState>();
  if (page == nullptr) return;
  page->listening = true;
  page->reloaded = false;
  // A running bound has nothing left to answer.
  page->listen_wait_running = false;
  ++page->listen_waits;
  if (std::exchange(page->activation_waiting, false)) show_bar_on_main_thread(app);
}

void bar_page_drew(app::App& app) {
  auto* page = app.state<BarPageState>();
  if (page == nullptr || !page->awaiting_drawn || std::exchange(page->drawn_heard, true)) return;
  auto* timers = app.state<platform::MainTimers>();
  if (timers == nullptr) return finish_showing(app, *page);
  timers->after(kBarDrawnSettle, [&app, showing = page->showings] {
    auto* state = app.state<BarPageState>();
    if (state != nullptr && state->showings == showing) finish_showing(app, *state);
  });
}

void bar_page_gone(app::App& app) {
  auto* page = app.state<BarPageState>();
  if (page == nullptr) return;
  page->listening = false;
  page->drawn_heard = false;
  if (!std::exchange(page->awaiting_drawn, false)) return;
  // The activation the page had not drawn yet is kept for the page that comes next, which is
  // shown anew once it listens; until then nothing of the bar shows.
  page->activation_waiting = true;
  ++page->showings;
  (void)app.platform().hide_window(kBar);
  if (auto* shapes = app.state<platform::WindowShapes>()) shapes->release(kBar);
  wait_for_listening(app, *page);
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

app::CommandOutcome bar_drawn(app::CommandCall& call) {
  if (call.window_label() != kBar) return window_action_error();
  bar_page_drew(call.app());
  return platform::Json();
}

}  // namespace tavro::windows
