#include "lib/startup/window_options.hpp"

#include "platform/app_origin.hpp"

namespace tavro::app {

const char* workspace_title(bool english) {
  return english ? "Tavro — Workspace" : "Tavro — Arbeitsbereich";
}

platform::WindowOptions bar_window_options(bool autostart) {
  platform::WindowOptions o;
  o.label = kBarLabel;
  o.url = "index.html?window=bar";
  o.title = "Tavro — Avatar";
  o.width = 320;
  o.height = 220;
  o.min_width = 1;
  o.min_height = 1;
  o.shadow = false;
  o.visible = autostart;
  o.focused = false;
  o.decorations = false;
  o.transparent = true;
  o.always_on_top = true;
  // A bar that floats above all work stays on whichever desktop the student switches to.
  o.on_all_desktops = true;
  o.resizable = false;
  o.accept_first_mouse = true;
  o.drag_drop_enabled = false;  // drops reach the bar page as ordinary drag-and-drop data
  o.zoom_hotkeys_enabled = false;
  o.navigation_guard = platform::is_app_url;
  return o;
}

platform::WindowOptions workspace_window_options(bool english) {
  platform::WindowOptions o;
  o.label = kWorkspaceLabel;
  o.url = "index.html?window=workspace";
  o.title = workspace_title(english);
  o.width = 1080;
  o.height = 760;
  o.min_width = 540;
  o.min_height = 430;
  o.visible = false;
  o.focused = false;
  o.decorations = false;  // the page draws its own window controls
  o.navigation_guard = platform::is_app_url;
  return o;
}

}  // namespace tavro::app
