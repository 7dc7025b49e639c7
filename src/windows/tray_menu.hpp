// The status item "tavro-tray" and its three-entry menu: open the bar, open the workspace,
// quit.
#pragma once

#include <string>
#include <string_view>

#include "lib/app.hpp"
#include "tavro/common/result.hpp"

namespace tavro::windows {

inline constexpr const char* kTrayId = "tavro-tray";

// Managed state, registered once the status item exists, so `configure` can relabel it.
struct TrayMenuItems {
  bool exists = true;
};

// The entry's text in the language; empty for an unknown id.
std::string_view tray_entry_text(std::string_view id, bool english);

// Builds the status item with the menu in that language.
Status build_status_item(app::App& app, bool english);
// New texts for the three entries (a missing menu and failures are ignored).
void relabel_tray_menu(app::App& app, bool english);

// "bar" shows the bar, "workspace" opens the workspace, "quit" ends with status 0 once the pages
// wrote what they hold (see quit.hpp); any other id does nothing.
void on_tray_menu_event(app::App& app, std::string_view id);

}  // namespace tavro::windows
