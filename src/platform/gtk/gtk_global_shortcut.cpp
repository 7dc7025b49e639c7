// Global shortcuts through keybinder, which grabs the key on the X root window and reports a
// grab refused by the X server (another program holds the combination). Outside X11 keybinder
// is not supported and every grab fails.
#include <keybinder.h>

#include <map>
#include <mutex>

#include "platform/gtk/gtk_desktop.hpp"
#include "platform/gtk/gtk_internal.hpp"

namespace tavro::platform {
namespace {

NativeError shortcut_grab_error() {
  return native_error("SHORTCUT_UNAVAILABLE", "Der Shortcut ist bereits belegt.");
}

void on_key(const char*, void* data) {
  auto* handler = static_cast<std::function<void()>*>(data);
  if (*handler) (*handler)();
}

class KeybinderShortcuts final : public GlobalShortcuts {
 public:
  KeybinderShortcuts() {
    static std::once_flag once;
    std::call_once(once, [] {
      keybinder_init();
      // Match the key code with exactly these modifiers: "cooked" matching would read Shift+d as
      // "D" and never match the accelerator.
      keybinder_set_use_cooked_accelerators(FALSE);
    });
  }
  ~KeybinderShortcuts() override {
    for (auto& [accelerator, handler] : handlers_) {
      keybinder_unbind(accelerator.c_str(), on_key);
    }
  }
  KeybinderShortcuts(const KeybinderShortcuts&) = delete;
  KeybinderShortcuts& operator=(const KeybinderShortcuts&) = delete;

  Status grab(const std::string& accelerator, std::function<void()> on_press) override {
    if (!keybinder_supported() || handlers_.count(accelerator) > 0) return shortcut_grab_error();
    auto handler = std::make_unique<std::function<void()>>(std::move(on_press));
    if (!keybinder_bind(accelerator.c_str(), on_key, handler.get())) return shortcut_grab_error();
    handlers_[accelerator] = std::move(handler);
    return Ok{};
  }

  bool can_type(const std::string& accelerator) const override {
    guint keyval = 0;
    GdkModifierType modifiers{};
    gtk_accelerator_parse(accelerator.c_str(), &keyval, &modifiers);
    GdkDisplay* display = gdk_display_get_default();
    if (keyval == 0 || display == nullptr) return false;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (!gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys,
                                           &count)) {
      return false;
    }
    // The grab is on the key code with exactly these modifiers: the key must give this symbol
    // on its first level, or on the second when Shift is part of the combination.
    const bool shifted = (modifiers & GDK_SHIFT_MASK) != 0;
    bool reachable = false;
    for (gint i = 0; i < count; ++i) {
      reachable = reachable || keys[i].level == 0 || (shifted && keys[i].level == 1);
    }
    g_free(keys);
    return reachable;
  }

  Status release(const std::string& accelerator) override {
    auto it = handlers_.find(accelerator);
    if (it == handlers_.end()) return shortcut_grab_error();
    keybinder_unbind(accelerator.c_str(), on_key);
    handlers_.erase(it);
    return Ok{};
  }

 private:
  std::map<std::string, std::unique_ptr<std::function<void()>>> handlers_;
};

class GioOpener final : public Opener {
 public:
  Status open_url(const std::string& url) override {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
      g_clear_error(&error);
      return native_error("BROWSER_OPEN", "Der Systembrowser konnte nicht geöffnet werden.");
    }
    return Ok{};
  }

  Status open_folder(const std::filesystem::path& folder) override {
    GFile* file = g_file_new_for_path(folder.c_str());
    gchar* uri = g_file_get_uri(file);
    g_object_unref(file);
    GError* error = nullptr;
    const bool opened = g_app_info_launch_default_for_uri(uri, nullptr, &error);
    g_free(uri);
    g_clear_error(&error);
    if (!opened) {
      return native_error("LOG_FOLDER_OPEN_FAILED",
                          "Der Protokollordner konnte nicht geöffnet werden.");
    }
    return Ok{};
  }
};

}  // namespace

std::shared_ptr<GlobalShortcuts> make_gtk_global_shortcuts(GtkPlatform&) {
  return std::make_shared<KeybinderShortcuts>();
}

std::shared_ptr<Opener> make_gio_opener() { return std::make_shared<GioOpener>(); }

}  // namespace tavro::platform
