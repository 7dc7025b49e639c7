// Bringing the bar forward (status item, global shortcut, second launch, `activate_bar`),
// showing it quietly after the first introduction (`show_bar`), and expanding or collapsing it.
#pragma once

#include "lib/app.hpp"
#include "lib/command.hpp"
#include "platform/single_instance.hpp"
#include "tavro/common/result.hpp"

namespace tavro::windows {

inline constexpr const char* kBarActivatedEvent = "tavro:bar-activated";
inline constexpr const char* kBarExpandedEvent = "tavro:bar-expanded";

// Managed state, main thread only. The bar's page loads while the bar is hidden and hears
// nothing sent before it listens; an activation that comes earlier (the shortcut pressed in the
// first seconds of a start) waits here, and the bar is shown only once its page said it listens,
// so the window never comes up empty and the activation is never lost.
struct BarPageState {
  bool listening = false;
  bool activation_waiting = false;
};

// Hands the showing to the main thread (runs at once when already there) without waiting;
// failures inside it reach the bar page as `tavro:native-error`.
Status show_bar_window(app::App& app);
// Un-minimise, show, expand, focus, then `tavro:bar-activated` true; while the bar's page does
// not listen yet, only noted, and carried out once it does.
void show_bar_on_main_thread(app::App& app);
// Main thread: the bar's page listens from now on; an activation that waited is carried out.
void bar_page_listening(app::App& app);
// Shows the bar collapsed, without the focus and without `tavro:bar-activated`: the student
// finds it at the top of the screen and opens it with the pointer. Main thread.
Status reveal_bar(app::App& app);
// Re-places the bar, sets the default region for the state and tells the page.
Status apply_bar_expanded(app::App& app, bool expanded);

// A later start of the program shows the bar, unless the login item started it.
void on_second_instance(app::App& app, const platform::SecondLaunch& launch);

app::CommandOutcome activate_bar(app::CommandCall& call);
// Command `show_bar`: no arguments; `reveal_bar`. The workspace asks for it when the
// introduction of a first start ends.
app::CommandOutcome show_bar(app::CommandCall& call);
app::CommandOutcome set_bar_expanded(app::CommandCall& call);
// Command `bar_ready`: no arguments, from the bar's page once it listens for the events that
// steer it; `bar_page_listening`.
app::CommandOutcome bar_ready(app::CommandCall& call);

}  // namespace tavro::windows
