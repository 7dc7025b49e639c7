// tavro-desktop: the two windows over the generated context and the command channel. The full
// start-up order (crash handler, plug-ins, managed state, setup hook) replaces this body.
#include <cstdio>
#include <memory>
#include <span>
#include <string_view>

#include "context/asset_table.hpp"
#include "context/context.hpp"
#include "lib/app.hpp"
#include "lib/command_sink.hpp"
#include "lib/runtime.hpp"
#include "platform/app_origin.hpp"
#include "platform/gtk/gtk_platform.hpp"
#include "tavro/common/app_folders.hpp"
#include "tavro/common/language.hpp"
#include "windows/launch.hpp"

namespace {

constexpr std::string_view kAutomationArgument = "--automation";

tavro::platform::WindowOptions bar_window(bool autostart) {
  tavro::platform::WindowOptions o;
  o.label = "bar";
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
  o.resizable = false;
  o.accept_first_mouse = true;
  o.drag_drop_enabled = false;  // drops reach the bar page as drag-and-drop data
  o.zoom_hotkeys_enabled = false;
  o.navigation_guard = tavro::platform::is_app_url;
  return o;
}

tavro::platform::WindowOptions workspace_window(bool english) {
  tavro::platform::WindowOptions o;
  o.label = "workspace";
  o.url = "index.html?window=workspace";
  o.title = english ? "Tavro — Workspace" : "Tavro — Arbeitsbereich";
  o.width = 1080;
  o.height = 760;
  o.min_width = 540;
  o.min_height = 430;
  o.visible = false;
  o.focused = false;
  o.decorations = false;  // the page draws its own window controls
  o.navigation_guard = tavro::platform::is_app_url;
  return o;
}

bool has_argument(std::span<const char* const> arguments, std::string_view wanted) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i] != nullptr && std::string_view(arguments[i]) == wanted) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tavro;
  const std::span<const char* const> arguments(argv, static_cast<std::size_t>(argc));
  const auto launch = windows::launch_from_arguments(arguments);

  platform::GtkPlatformOptions options;
  options.automation = has_argument(arguments, kAutomationArgument);
  if (const auto folders = app_folders()) {
    options.web_data_dir = (folders->data / "webview").string();
    options.web_cache_dir = (folders->cache / "webview").string();
  }
  auto created = platform::GtkPlatform::create(options);
  if (!created.ok()) {
    std::fprintf(stderr, "Tavro: %s\n", native_error_display(created.error()).c_str());
    return 1;
  }
  // Declared in this order so the runtime's threads end (answering what they hold) before the
  // platform that carries the answers goes away.
  auto platform = std::move(created.value());
  auto runtime = app::make_thread_runtime();
  app::App app(*platform, *runtime);
  app.manage(std::make_shared<windows::Launch>(launch));

  const auto context = context::build_context();
  platform->set_asset_server([](std::string_view path) { return context::serve_asset(path); });
  platform->set_command_sink(app::make_command_sink(app, *context));
  platform->set_window_event_handler(
      [&app](const std::string& label, const platform::WindowEvent& event) {
        // Closing a window only hides it; it keeps its page and state.
        if (event.kind == platform::WindowEventKind::kCloseRequested) {
          (void)app.platform().hide_window(label);
        }
      });

  return platform->run([&] {
    auto& p = *platform;
    auto failed = [&](const NativeError& error) {
      std::fprintf(stderr, "Tavro: %s\n", native_error_display(error).c_str());
      p.request_exit(1);
    };
    if (auto made = p.create_window(bar_window(launch.autostart)); !made.ok()) {
      return failed(made.error());
    }
    if (auto made = p.create_window(workspace_window(is_english())); !made.ok()) {
      return failed(made.error());
    }
    if (!launch.autostart) {
      (void)p.show_window("workspace");
      (void)p.focus_window("workspace");
    }
  });
}
