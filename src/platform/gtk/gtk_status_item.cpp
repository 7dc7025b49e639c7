// The status item through Ayatana AppIndicator (StatusNotifierItem over D-Bus, with the menu
// exported by dbusmenu). The indicator names its icon by file, so the PNG is written first.
#include <libayatana-appindicator/app-indicator.h>

#include <map>
#include <span>

#include "platform/gtk/gtk_desktop.hpp"
#include "platform/gtk/gtk_internal.hpp"
#include "tavro/common/atomic_file.hpp"

namespace tavro::platform {
namespace {

// Every status-item failure carries the code STATUS_ITEM and a fixed message prefix, followed by
// the given reason.
NativeError status_item_error(std::string_view why) {
  return native_error(
      "STATUS_ITEM",
      std::string("Das Statussymbol konnte nicht erstellt werden: ") + std::string(why));
}

// One record per menu item, handed to its activate signal as user data. on_menu points at the
// owner's on_menu_ member, so the record depends on its owner staying alive.
struct MenuEntry {
  std::string id;
  std::function<void(const std::string&)>* on_menu = nullptr;
};

void on_item_activated(GtkMenuItem*, gpointer data) {
  auto* entry = static_cast<MenuEntry*>(data);
  // Does nothing when the pointer is null or the handler is empty.
  if (entry->on_menu != nullptr && *entry->on_menu) (*entry->on_menu)(entry->id);
}

class GtkStatusItems final : public StatusItems {
 public:
  GtkStatusItems() = default;
  ~GtkStatusItems() override {
    // Disconnects each item's handler while the records in entries_ still exist, since members are
    // destroyed only after this body runs. The menu's sunk reference and the indicator are then
    // released.
    for (auto& [id, item] : items_)
      g_signal_handlers_disconnect_by_data(item, entries_.at(id).get());
    if (menu_ != nullptr) g_object_unref(menu_);
    if (indicator_ != nullptr) g_object_unref(indicator_);
  }
  GtkStatusItems(const GtkStatusItems&) = delete;
  GtkStatusItems& operator=(const GtkStatusItems&) = delete;

  Status create(const StatusItemOptions& options) override {
    // Only one indicator per object; a second create fails before touching the file system.
    if (indicator_ != nullptr) return status_item_error("es besteht bereits");
    std::error_code error;
    std::filesystem::create_directories(options.icon_folder, error);
    const auto icon = options.icon_folder / (options.id + ".png");
    if (error) return status_item_error(error.message());
    // The pixels must be tightly packed RGBA, 4 bytes each. Example: 22x22 needs exactly 1936
    // bytes.
    if (options.icon_width == 0 || options.icon_height == 0 ||
        options.icon_rgba.size() != 4ull * options.icon_width * options.icon_height) {
      return status_item_error("icon");
    }
    // The pixbuf wraps the caller's buffer with no destroy function, and it is released right
    // after encoding. So the buffer only needs to last through this call.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(
        options.icon_rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(options.icon_width),
        static_cast<int>(options.icon_height), static_cast<int>(options.icon_width * 4), nullptr,
        nullptr);
    gchar* png = nullptr;
    gsize png_size = 0;
    GError* encode_error = nullptr;
    const bool encoded =
        gdk_pixbuf_save_to_buffer(pixbuf, &png, &png_size, "png", &encode_error, nullptr);
    g_object_unref(pixbuf);
    g_clear_error(&encode_error);
    if (!encoded) return status_item_error("icon");
    // The PNG must be on disk before the indicator is created, because the indicator is given the
    // file's path.
    auto written = write_private_file_atomic(
        icon, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(png), png_size));
    g_free(png);
    if (!written.ok()) return std::move(written).error();

    on_menu_ = options.on_menu;
    menu_ = GTK_MENU(gtk_menu_new());
    // Takes ownership of the menu's floating reference; the destructor releases it.
    g_object_ref_sink(menu_);
    for (const auto& entry : options.entries) {
      GtkWidget* item = gtk_menu_item_new_with_label(entry.text.c_str());
      auto record = std::make_unique<MenuEntry>(MenuEntry{entry.id, &on_menu_});
      g_signal_connect(item, "activate", G_CALLBACK(on_item_activated), record.get());
      gtk_menu_shell_append(GTK_MENU_SHELL(menu_), item);
      items_[entry.id] = GTK_MENU_ITEM(item);
      entries_[entry.id] = std::move(record);
    }
    gtk_widget_show_all(GTK_WIDGET(menu_));

    // The indicator gets the status item's id and the path of the PNG just written.
    indicator_ = app_indicator_new(options.id.c_str(), icon.c_str(),
                                   APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    app_indicator_set_title(indicator_, options.tooltip.c_str());
    app_indicator_set_menu(indicator_, menu_);
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
    return Ok{};
  }

  Status set_entry_text(const std::string& entry_id, const std::string& text) override {
    auto it = items_.find(entry_id);
    // An unknown entry id is reported with the id as the reason.
    if (it == items_.end()) return status_item_error(entry_id);
    gtk_menu_item_set_label(it->second, text.c_str());
    return Ok{};
  }

 private:
  AppIndicator* indicator_ = nullptr;
  GtkMenu* menu_ = nullptr;
  std::function<void(const std::string&)> on_menu_;
  std::map<std::string, GtkMenuItem*> items_;
  // Owns the records whose addresses the activate handlers hold, keyed like items_.
  std::map<std::string, std::unique_ptr<MenuEntry>> entries_;
};

}  // namespace

// The platform argument is not used.
std::shared_ptr<StatusItems> make_gtk_status_items(GtkPlatform&) {
  return std::make_shared<GtkStatusItems>();
}

}  // namespace tavro::platform
