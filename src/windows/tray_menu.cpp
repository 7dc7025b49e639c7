/*
 * One table of three entries, each an id with a German and an English text, feeds the whole menu.
 * The status item is built from it, relabelled from it and looked up in it, and clicks come back
 * by id to on_tray_menu_event. TrayMenuItems is registered only after the status item was created,
 * and relabelling does nothing until then.
 */
#include "windows/tray_menu.hpp"

#include <array>

#include "context/icon_data.hpp"
#include "platform/status_item.hpp"
#include "tavro/common/app_folders.hpp"
#include "windows/bar_activation.hpp"
#include "windows/quit.hpp"
#include "windows/workspace_window.hpp"

namespace tavro::windows {
namespace {

struct EntryTexts {
  std::string_view id;
  std::string_view german;
  std::string_view english;
};

// The ids are what a click reports back; the entries go to the status item in this order.
constexpr std::array<EntryTexts, 3> kEntries{{
    {"bar", "Tavro-Leiste öffnen", "Open Tavro bar"},
    {"workspace", "Arbeitsbereich öffnen", "Open workspace"},
    {"quit", "Tavro beenden", "Quit Tavro"},
}};

}  // namespace

std::string_view tray_entry_text(std::string_view id, bool english) {
  for (const auto& entry : kEntries) {
    if (entry.id == id) return english ? entry.english : entry.german;
  }
  // An unknown id gives an empty view, not a text in the other language.
  return {};
}

Status build_status_item(app::App& app, bool english) {
  auto* items = app.state<platform::StatusItems>();
  if (items == nullptr) {
    return native_error("STATUS_ITEM", "Das Statussymbol konnte nicht erstellt werden.");
  }
  platform::StatusItemOptions options;
  options.id = kTrayId;
  const auto icon = context::generated::window_icon();
  options.icon_width = icon.width;
  options.icon_height = icon.height;
  // The icon's pixels are copied into the options; the icons folder in the cache is passed only
  // when the app folders are known.
  options.icon_rgba.assign(icon.rgba.begin(), icon.rgba.end());
  if (auto folders = app_folders()) options.icon_folder = folders->cache / "icons";
  options.tooltip = "Tavro";
  for (const auto& entry : kEntries) {
    options.entries.push_back(
        {std::string(entry.id), std::string(english ? entry.english : entry.german)});
  }
  // The callback holds a reference to app, so app must still exist whenever the menu reports a
  // click.
  options.on_menu = [&app](const std::string& id) { on_tray_menu_event(app, id); };
  if (auto created = items->create(options); !created.ok()) return created;
  // Registered only after a successful create, so after a failed one relabel_tray_menu returns at
  // once.
  app.manage(std::make_shared<TrayMenuItems>());
  return Ok{};
}

void relabel_tray_menu(app::App& app, bool english) {
  auto* items = app.state<platform::StatusItems>();
  if (items == nullptr || app.state<TrayMenuItems>() == nullptr) return;
  // Each entry is set by its id, and a failure for one does not stop the others.
  for (const auto& entry : kEntries) {
    (void)items->set_entry_text(std::string(entry.id),
                                std::string(english ? entry.english : entry.german));
  }
}

void on_tray_menu_event(app::App& app, std::string_view id) {
  if (id == "bar") {
    (void)show_bar_window(app);
  } else if (id == "workspace") {
    (void)open_workspace_panel(app, {}, {}, {});
  } else if (id == "quit") {
    // The pages write what they hold first; the program then ends with status 0.
    request_quit(app, QuitCause::kMenu);
  }
}

}  // namespace tavro::windows
