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

// Hands the showing to the main thread (runs at once when already there) without waiting;
// failures inside it reach the bar page as `tavro:native-error`.
Status show_bar_window(app::App& app);
// Un-minimise, show, expand, focus, then `tavro:bar-activated` true.
void show_bar_on_main_thread(app::App& app);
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

}  // namespace tavro::windows
