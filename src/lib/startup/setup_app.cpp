#include "lib/startup/setup_app.hpp"

#include <atomic>
#include <memory>

#include "bridge/browser_bridge.hpp"
#include "lib/crash/crash_handler.hpp"
#include "lib/crash/thread_names.hpp"
#include "lib/diagnostics/diagnostic_log.hpp"
#include "lib/diagnostics/failure_text.hpp"
#include "lib/diagnostics/log_field.hpp"
#include "lib/native_state.hpp"
#include "lib/startup/window_options.hpp"
#include "platform/dialogs.hpp"
#include "tavro/common/app_folders.hpp"
#include "tavro/common/keychain.hpp"
#include "tavro/common/language.hpp"
#include "windows/launch.hpp"
#include "windows/window_drop_startup.hpp"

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

  // 4: the bar window.
  if (auto made = platform.create_window(bar_window_options(autostart)); !made.ok()) {
    return report_setup_failure(app, display_text(made.error()));
  }
  // 5-9: the bar's hit regions, its hover thread, its placement and drop listener come with
  // the widget. The window-drop thread:
  if (!windows::start_window_drop(app)) {
    return report_setup_failure(
        app, "NATIVE_STATE: Der Fenster-Drop-Thread konnte nicht gestartet werden.");
  }

  // 10: the workspace window.
  if (auto made = platform.create_window(workspace_window_options(english)); !made.ok()) {
    return report_setup_failure(app, display_text(made.error()));
  }
  // 11: the workspace's file-drop listener comes with file drops.

  // 12: show the workspace, unless started at login (then only the bar shows, unfocused).
  if (!autostart) {
    if (auto shown = platform.show_window(kWorkspaceLabel); !shown.ok()) {
      return report_setup_failure(app, display_text(shown.error()));
    }
    (void)platform.focus_window(kWorkspaceLabel);
  }
  // 13-18: bar placement, the status item and its menu, the default shortcut and the
  // workspace watchdog come with the bar and windows.

  // 19: the browser bridge; a failure is kept for native_capabilities and start-up goes on.
  if (auto* keychain = app.state<Keychain>()) {
    auto bridge = bridge::start_browser_bridge(app, *keychain);
    if (bridge.ok()) {
      app.manage(std::shared_ptr<bridge::BrowserBridge>(std::move(bridge).value()));
    } else if (auto* state = app.state<NativeState>()) {
      if (auto slot = state->bridge_error.lock()) **slot = bridge.error().message;
    }
  }
}

void on_window_event(App& app, const std::string& label, const platform::WindowEvent& event) {
  switch (event.kind) {
    case platform::WindowEventKind::kCloseRequested:
      (void)app.platform().hide_window(label);
      break;
    case platform::WindowEventKind::kScaleFactorChanged:
      // Re-placing the bar at once comes with bar placement.
      break;
    case platform::WindowEventKind::kDestroyed:
      break;
  }
}

}  // namespace tavro::app
