// The setup hook: runs once on the main thread when the event loop is up, creating the windows
// and starting what runs beside them; and the handler of every window's events.
#pragma once

#include <string>

#include "lib/app.hpp"
#include "platform/platform.hpp"

namespace tavro::app {

// Always succeeds: a failure of a window step takes the start-up failure path (log entry, all
// windows hidden, error dialog, exit status 1 once it is dismissed).
void setup_app(App& app);

// Starts the browser bridge and keeps it, or keeps its failure's message in `bridge_error`.
// The setup hook runs it on the keychain lane, since storing the bridge key may wait for the
// keyring to be unlocked.
void start_bridge(App& app);

// Close requests hide the window (it keeps its page); other events are ignored here.
void on_window_event(App& app, const std::string& label, const platform::WindowEvent& event);

// The start-up failure path for an error display text.
void report_setup_failure(App& app, const std::string& error_display_text);

// The application handle kept for the crash dialog; set once by the setup hook.
App* global_app_handle();

}  // namespace tavro::app
