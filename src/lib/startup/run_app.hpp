// The entry of tavro-desktop: prepares the process, registers what the application needs in a
// fixed order, builds the generated context on a large-stack thread, builds the application
// and runs its event loop until the process ends.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "context/context.hpp"
#include "platform/dialogs.hpp"
#include "platform/platform.hpp"
#include "tavro/common/keychain.hpp"
#include "tavro/common/result.hpp"

namespace tavro::app {

class App;

inline constexpr int kStartupFailureStatus = 1;
inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

// What differs between the real program and a test run.
struct Program {
  // Builds the windowing application; a failure takes the start-up failure report.
  std::function<Result<std::unique_ptr<platform::Platform>>()> make_platform;
  std::function<std::shared_ptr<platform::Dialogs>()> make_dialogs;
  std::function<std::shared_ptr<Keychain>()> make_keychain;
  // Builds the generated context (the real one when empty); runs on the large-stack thread.
  std::function<std::shared_ptr<const context::Context>()> build_context;
  // Registers the desktop facilities beside the platform (screens, pointer, status item, global
  // shortcut, launch at login, opener) as managed state, once the platform is built.
  std::function<void(App& app, platform::Platform& platform)> add_desktop_facilities;
  // Names the single running instance's socket and lock in the user's private runtime folder.
  std::string instance_name = "com.tavro.desktop";
  // Sees each start-up step by name, in order (for tests and diagnostics).
  std::function<void(std::string_view step)> trace;
};

// Runs the program; gives the process exit status.
int run_app(std::span<const char* const> arguments, Program program);

// Log entry, one standard-error line, status 1.
int report_startup_failure(const std::string& error_display_text);

}  // namespace tavro::app
