// Placing the bar window on its screen (see notch_plan.hpp for the rules), the notch it last
// accepted, and the `widget_notch` command.
#pragma once

#include <string>

#include "lib/app.hpp"
#include "lib/command.hpp"
#include "tavro/common/result.hpp"
#include "windows/notch_plan.hpp"

namespace tavro::windows {

inline constexpr const char* kSimulateNotchVariable = "TAVRO_SIMULATE_NOTCH";
inline constexpr const char* kWidgetNotchEvent = "tavro:widget-notch";

// true: placed; false: nothing could be done (no monitor, no room, unusable scale) and nothing
// changed. `center` centres the bar in normal mode, else keeps its x inside the work area.
// Callable from any thread. WINDOW_ACTION when a window operation fails.
Result<bool> place_bar_window(app::App& app, bool center);

// The notch last accepted; no notch before the first placement.
NotchInfo read_notch();
// Stores the value and sends `tavro:widget-notch` to the bar when it changed.
void update_notch(app::App& app, const NotchInfo& notch);
// {"width","height"} with a notch, else null.
std::string notch_payload(const NotchInfo& notch);

// Test hook: forget the stored notch.
void reset_notch_for_test();

app::CommandOutcome widget_notch(app::CommandCall& call);

}  // namespace tavro::windows
