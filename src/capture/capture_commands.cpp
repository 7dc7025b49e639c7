/*
 * Connects the capture commands to the helper program. Both commands end in run_capture_helper,
 * which takes a registered CaptureHelperSetup or the embedded default, fills in the shared
 * running-helpers registry and the cache folder, and waits for capture_task on the blocking pool.
 * The dropped-window command first takes its offer token and confirms the window is still listed
 * before passing its id and owner pid to the helper. reply_of turns the result into the reply,
 * which is null for a cancelled picker.
 */
#include "capture/capture_commands.hpp"

#include <chrono>
#include <utility>

#include "capture/capture_errors.hpp"
#include "capture/capture_task.hpp"
#include "platform/window_list.hpp"
#include "tavro/common/app_folders.hpp"
#include "tavro/common/language.hpp"
#include "windows/find_system_window.hpp"
#include "windows/window_offer.hpp"

namespace tavro::capture {
namespace {

Result<platform::Json> reply_of(Result<std::optional<WindowCapture>> capture) {
  if (!capture) return std::move(capture).error();
  return write_window_capture(*capture);
}

}  // namespace

std::shared_ptr<RunningHelpers> running_helpers(app::App& app) {
  app.manage(std::make_shared<RunningHelpers>());
  return app.shared_state<RunningHelpers>();
}

Result<std::optional<WindowCapture>> run_capture_helper(app::App& app,
                                                        const std::vector<std::string>& args) {
  // Tests register their own helper; the program runs the one it carries.
  const auto* registered = app.state<CaptureHelperSetup>();
  CaptureHelperSetup setup = registered != nullptr ? *registered : default_capture_helper_setup();
  // Always replaced by the program's registry, even in a registered test setup, so every started
  // helper is counted in one place.
  setup.running = running_helpers(app);
  if (!setup.cache_folder) {
    if (const AppFolders* folders = app.state<AppFolders>()) {
      setup.cache_folder = folders->cache;
    } else if (auto from_home = app_folders()) {
      setup.cache_folder = std::move(from_home->cache);
    }
  }
  // The language is read here and passed by value into the pool task.
  const bool english = is_english();
  try {
    return app.runtime()
        .run_blocking([setup = std::move(setup), args, english] {
          return capture_task(setup, args, english);
        })
        .get();
  } catch (...) {
    // An exception from the pool or the task becomes CAPTURE_FAILED instead of leaving the
    // command.
    return capture_failed_error();
  }
}

app::CommandOutcome capture_window(app::CommandCall& call) {
  return app::outcome_of(reply_of(run_capture_helper(call.app(), {})));
}

app::CommandOutcome capture_dropped_window(app::CommandCall& call) {
  auto token = call.args().required<std::string>("token");
  if (!token) return std::move(token).rejection();
  // The offer belongs to the bar; another window must not use it up.
  if (call.window_label() != "bar") return window_drop_expired_error();

  app::App& app = call.app();
  auto* drops = app.state<windows::WindowDropState>();
  if (drops == nullptr) return window_drop_expired_error();
  // Taking the offer uses up the token, judged against the current steady time.
  auto offered = windows::take_window_offer(*drops, *token, std::chrono::steady_clock::now());
  if (!offered) return std::move(offered).error();

  auto* list = app.state<platform::WindowList>();
  // The window must still be listed with the same id and owner pid; a missing list or a vanished
  // window counts as an expired drop.
  if (list == nullptr ||
      !windows::find_system_window(*list, offered->window_id, offered->owner_pid)) {
    return window_drop_expired_error();
  }
  return app::outcome_of(
      reply_of(run_capture_helper(app, {"--window", std::to_string(offered->window_id), "--pid",
                                        std::to_string(offered->owner_pid)})));
}

}  // namespace tavro::capture
