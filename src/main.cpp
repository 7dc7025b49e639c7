// tavro-desktop: the real program over GTK and WebKitGTK.
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "lib/app.hpp"
#include "lib/build_info.hpp"
#include "lib/diagnostics/diagnostic_log.hpp"
#include "lib/diagnostics/log_field.hpp"
#include "lib/startup/run_app.hpp"
#include "net/http_client.hpp"
#include "platform/gtk/gtk_desktop.hpp"
#include "platform/gtk/gtk_dialogs.hpp"
#include "platform/gtk/gtk_platform.hpp"
#include "platform/x11/x11_desktop.hpp"
#include "platform/xdg_autostart.hpp"
#include "tavro/common/app_folders.hpp"
#include "tavro/common/keychain.hpp"
#include "updates/installed_update.hpp"

namespace {

// WebKitWebDriver starts the program with this argument; nothing else turns automation on.
constexpr std::string_view kAutomationArgument = "--automation";

bool has_argument(std::span<const char* const> arguments, std::string_view wanted) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i] != nullptr && std::string_view(arguments[i]) == wanted) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tavro;
  // libcurl's global set-up, before any other thread exists.
  (void)net::http_global_init();
  const std::span<const char* const> arguments(argv, static_cast<std::size_t>(argc));

  // A newer version installed in `current` takes over before this one claims the single
  // instance, so an older program started from a menu, a shell or a login entry runs the update.
  const auto layout = updates::install_layout_from_environment();
  const std::filesystem::path running = updates::running_executable_path();
  if (layout && !running.empty()) {
    std::string refused;
    if (auto newer =
            updates::newer_installed_program(*layout, running, build_info::kVersion, &refused)) {
      updates::exec_program_with(*newer, arguments);
      // A failed exec leaves this version running.
    } else if (!refused.empty()) {
      // Others could have changed that program: this version runs, and the log says why.
      (void)diagnostics::write_log_entry(
          "update", "handover=refused reason=\"" + diagnostics::sanitize_log_field(refused) + "\"");
    }
  }

  app::Program program;
  program.make_platform = [arguments]() -> Result<std::unique_ptr<platform::Platform>> {
    platform::GtkPlatformOptions options;
    options.automation = has_argument(arguments, kAutomationArgument);
    options.renderer_probe = platform::make_egl_renderer_probe();
    if (const auto folders = app_folders()) {
      options.web_data_dir = (folders->data / "webview").string();
      options.web_cache_dir = (folders->cache / "webview").string();
    }
    auto created = platform::GtkPlatform::create(options);
    if (!created.ok()) return std::move(created).error();
    return std::unique_ptr<platform::Platform>(std::move(created).value());
  };
  program.make_dialogs = [] {
    return std::shared_ptr<platform::Dialogs>(platform::make_gtk_dialogs());
  };
  program.make_keychain = [] { return std::shared_ptr<Keychain>(make_system_keychain()); };
  program.add_desktop_facilities = [layout, running](app::App& app, platform::Platform& base) {
    auto& gtk = static_cast<platform::GtkPlatform&>(base);
    app.manage(platform::make_gtk_screens(gtk));
    app.manage(platform::make_x11_pointer_source());
    app.manage(platform::make_gtk_status_items(gtk));
    auto keyboard = platform::make_x11_keyboard(gtk);
    app.manage(keyboard.shortcuts);
    app.manage(keyboard.hold);
    app.manage(platform::make_gtk_page_reload(gtk));
    // From the install tree, a login starts `current`, so it follows later updates too.
    app.manage(platform::make_xdg_launch_at_login(
        running.empty() ? std::nullopt : std::optional(updates::login_program(layout, running))));
    app.manage(platform::make_gio_opener());
    app.manage(platform::make_glib_user_folders());
    app.manage(platform::make_gtk_window_shapes(gtk));
    app.manage(platform::make_gtk_end_requests());
    app.manage(platform::make_gtk_main_timers());
    // The window list for the capture commands, and a second one on its own connection with
    // the global pointer for the window-drop thread; nothing without an X server. Points are
    // root pixels divided by GDK's integer scale.
    const int scale = platform::desktop_scale_from_environment();
    if (auto list = platform::X11Desktop::open(scale)) {
      app.manage(std::shared_ptr<platform::WindowList>(std::move(list)));
    }
    if (auto watch = platform::X11Desktop::open(scale)) {
      app.manage(std::shared_ptr<platform::DesktopWatch>(std::move(watch)));
    }
  };
  return app::run_app(arguments, std::move(program));
}
