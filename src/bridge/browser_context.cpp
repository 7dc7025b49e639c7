/*
 * Hands an accepted browser page to the front end from the bridge thread. Both functions run their
 * window work on the main thread and bound the wait by the caller's timeout, treating no answer as
 * false or as failure.
 */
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

Status emit_browser_context(app::App& app, const std::string& label, const BrowserCapture& capture,
                            std::chrono::milliseconds timeout) {
  auto payload = write_browser_capture(capture);
  if (!payload) return native_state_error_record();
  auto& platform = app.platform();
  const auto delivered = platform::run_on_main_within(
      platform,
      [&platform, label, payload = std::move(*payload)] {
        return platform.deliver_to_label(label, std::string(kBrowserContextEvent), payload);
      },
      timeout);
  if (!delivered.value_or(false)) return native_state_error_record();
  return Ok{};
}

}  // namespace tavro::bridge
