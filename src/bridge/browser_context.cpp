#include "bridge/browser_context.hpp"

#include "tavro/common/native_error.hpp"

namespace tavro::bridge {

bool workspace_window_visible(app::App& app, std::chrono::milliseconds timeout) {
  auto& platform = app.platform();
  const std::string label(kWorkspaceLabel);
  const auto visible = platform::run_on_main_and_wait(
      platform,
      [&platform, label] {
        return platform.window_exists(label) && platform.is_window_visible(label);
      },
      timeout);
  return visible.value_or(false);
}

Status emit_browser_context(app::App& app, const std::string& label,
                            const BrowserCapture& capture) {
  auto payload = write_browser_capture(capture);
  if (!payload) return native_state_error_record();
  app.platform().emit_to_label(label, std::string(kBrowserContextEvent), std::move(*payload));
  return Ok{};
}

}  // namespace tavro::bridge
