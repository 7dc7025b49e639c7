#include "lib/startup/setup_app.hpp"

#include <atomic>
#include <memory>

#include "bridge/browser_bridge.hpp"
#include "capture/capture_errors.hpp"
#include "lib/crash/crash_handler.hpp"
#include "lib/crash/thread_names.hpp"
#include "lib/diagnostics/diagnostic_log.hpp"
#include "lib/diagnostics/failure_text.hpp"
#include "lib/diagnostics/log_field.hpp"
#include "lib/native_state.hpp"
#include "lib/startup/window_options.hpp"
#include "platform/dialogs.hpp"
#include "store/workspace_commands.hpp"
#include "tavro/common/app_folders.hpp"
#include "tavro/common/keychain.hpp"
#include "tavro/common/language.hpp"
#include "windows/background_threads.hpp"
#include "windows/bar_activation.hpp"
#include "windows/bar_placement.hpp"
#include "windows/emit.hpp"
#include "windows/file_drop.hpp"
#include "windows/hit_regions.hpp"
#include "windows/launch.hpp"
#include "windows/shortcuts.hpp"
#include "windows/tray_menu.hpp"
#include "windows/widget_hover.hpp"
#include "windows/window_drop_startup.hpp"
#include "windows/workspace_window.hpp"

namespace tavro::app {
namespace {

std::atomic<App*> global_app{nullptr};

void set_global_app_handle(App& app) {
  App* expected = nullptr;
  if (!global_app.compare_exchange_strong(expected, &app)) return;
  // From now on a crash off the main thread is shown to the student.
  crash::set_crash_dialog_presenter(
      [&app](const std::string& text, std::function<void()> dismissed) {
        auto* dialogs = app.state<platform::Dialogs>();
        if (dialogs == nullptr) return false;
        app.platform().post([dialogs, text, dismissed = std::move(dismissed)]() mutable {
          dialogs->show_message({diagnostics::kDialogTitle, text, platform::MessageKind::kError},
                                std::move(dismissed));
        });
        return true;
      });
}

// Boxes a window failure into its display text.
std::string display_text(const NativeError& error) { return native_error_display(error); }

// The managed state of the window code, unless a test registered its own.
void register_window_state(App& app) {
  app.manage(std::make_shared<windows::WidgetState>(windows::default_hit_region(false)));
  app.manage(std::make_shared<windows::ShortcutRegistry>());
  app.manage(std::make_shared<windows::BackgroundThreads>());
  app.manage(std::make_shared<windows::BarPageState>());
}

}  // namespace

App* global_app_handle() { return global_app.load(); }

void report_setup_failure(App& app, const std::string& error_display_text) {
  const auto log_path = diagnostics::write_log_entry(
      "startup", "error=\"" + diagnostics::sanitize_log_field(error_display_text) + "\"");
  for (const auto& label : app.platform().window_labels()) (void)app.platform().hide_window(label);
  const std::string message = diagnostics::failure_dialog_text(false, is_english(), log_path);

  auto* dialogs = app.state<platform::Dialogs>();
  auto exit_with_failure = [&app] {
    // The exit runs on its own thread once the student has answered.
    auto exiter = crash::start_thread([&app] { app.platform().request_exit(1); });
    if (exiter) {
      exiter->detach();
    } else {
      app.platform().request_exit(1);
    }
  };
  if (dialogs == nullptr) return exit_with_failure();
  app.platform().post([dialogs, message, exit_with_failure]() {
    dialogs->show_message({diagnostics::kDialogTitle, message, platform::MessageKind::kError},
                          exit_with_failure);
  });
}

void setup_app(App& app) {
  auto& platform = app.platform();

  // 1-3: the handle for the crash dialog, the log folder, the language and how we started.
  set_global_app_handle(app);
  if (auto folders = app_folders()) diagnostics::set_log_dir(folders->logs);
  const bool english = is_english();
  const bool autostart = windows::launched_by_autostart(app);

  register_window_state(app);
  auto& threads = *app.state<windows::BackgroundThreads>();
  // The workspace window's page reads the stored workspace first thing: it is read ahead now,
  // while the windows and their pages come up. Started at login, only the bar shows; it reads
  // once it is needed.
  if (!autostart) store::read_workspace_ahead(app);

  // 4: the bar window.
  if (auto made = platform.create_window(bar_window_options(autostart)); !made.ok()) {
    return report_setup_failure(app, display_text(made.error()));
  }
  // 5: its default hit region.
  if (auto regions = windows::update_widget_regions(app, kBarLabel, std::nullopt); !regions.ok()) {
    return report_setup_failure(app, display_text(regions.error()));
  }
  // 6: the hover thread, which lets clicks through the bar outside its regions.
  if (!windows::start_widget_hover(app, threads)) {
    return report_setup_failure(
        app, display_text(
                 native_error("WIDGET_REGION_FAILED",
                              "Der native Interaktionsbereich konnte nicht aktualisiert werden.")));
  }
  // 7: the window-drop thread, which notices other programs' windows dragged onto the bar.
  if (!windows::start_window_drop(app, threads)) {
    return report_setup_failure(app, display_text(capture::window_drop_expired_error()));
  }

  // 8: the bar under the notch, or at the top of the work area.
  auto placed = windows::place_bar_window(app, true);
  if (!placed.ok()) return report_setup_failure(app, display_text(placed.error()));
  // 9: no native drops reach the bar (its web view's own drop handling is off).
  platform.add_window_listener(kBarLabel, [&app](const platform::WindowEvent& event) {
    windows::on_file_drop(app, kBarLabel, event);
  });
  // A bar page loaded anew hears nothing until it says it listens again.
  platform.add_window_listener(kBarLabel, [&app](const platform::WindowEvent& event) {
    if (event.kind == platform::WindowEventKind::kPageGone) windows::bar_page_gone(app);
  });

  // 10: the workspace window.
  if (auto made = platform.create_window(workspace_window_options(english)); !made.ok()) {
    return report_setup_failure(app, display_text(made.error()));
  }
  // 11: files dropped on the workspace are granted and announced to it.
  platform.add_window_listener(kWorkspaceLabel, [&app](const platform::WindowEvent& event) {
    windows::on_file_drop(app, kWorkspaceLabel, event);
  });

  // 12: show the workspace, unless started at login (then only the bar shows, unfocused).
  if (!autostart) {
    if (auto shown = platform.show_window(kWorkspaceLabel); !shown.ok()) {
      return report_setup_failure(app, display_text(shown.error()));
    }
    (void)platform.focus_window(kWorkspaceLabel);
  }
  // 13: once more, centred only if the first placement could do nothing.
  if (auto again = windows::place_bar_window(app, !placed.value()); !again.ok()) {
    return report_setup_failure(app, display_text(again.error()));
  }
  // 14-16: the status item with its menu (bar, workspace, quit).
  if (auto tray = windows::build_status_item(app, english); !tray.ok()) {
    return report_setup_failure(app, display_text(tray.error()));
  }
  // 17: the default shortcut; taken or impossible, the pages hear it and start-up goes on.
  if (!windows::register_default_shortcut(app).ok()) {
    windows::emit_native_error_to_all(
        app, native_error(
                 "SHORTCUT_STARTUP_UNAVAILABLE",
                 "Der Shortcut wird bereits verwendet. Wähle in den Einstellungen einen anderen."));
  }
  // 18: the watchdog that keeps the bar placed and the workspace on screen.
  if (!threads.start(std::nullopt, [&app](windows::StopFlag& stop) {
        windows::workspace_watchdog_loop(app, stop);
      })) {
    crash::panic("the workspace watchdog thread could not start");
  }

  // 19: the browser bridge, on the keychain lane: storing its key may wait for the student to
  // unlock the keyring, and the windows must answer meanwhile. A failure is kept for
  // native_capabilities when the start has finished; start-up goes on either way.
  if (app.state<Keychain>() != nullptr) {
    app.runtime().spawn_keychain([&app] { start_bridge(app); });
  }
}

void start_bridge(App& app) {
  auto* keychain = app.state<Keychain>();
  if (keychain == nullptr) return;
  auto bridge = bridge::start_browser_bridge(app, *keychain);
  if (bridge.ok()) {
    app.manage(std::shared_ptr<bridge::BrowserBridge>(std::move(bridge).value()));
  } else if (auto* state = app.state<NativeState>()) {
    if (auto slot = state->bridge_error.lock()) **slot = bridge.error().message;
  }
}

void on_window_event(App& app, const std::string& label, const platform::WindowEvent& event) {
  switch (event.kind) {
    case platform::WindowEventKind::kCloseRequested:
      (void)app.platform().hide_window(label);
      break;
    case platform::WindowEventKind::kScaleFactorChanged:
      // At once, without waiting for the watchdog.
      (void)windows::place_bar_window(app, false);
      break;
    default:
      // Drags and drops go to the windows' own listeners.
      break;
  }
}

}  // namespace tavro::app
