// The page commands that turn another application's window into a source: the picker
// (capture_window) and the window dropped onto the bar (capture_dropped_window). Both run as
// tasks; the helper program runs on the blocking pool.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/capture_output.hpp"
#include "capture/helper_process.hpp"
#include "lib/command.hpp"

namespace tavro::capture {

// No arguments. WindowCapture, or null when the student cancelled the picker.
app::CommandOutcome capture_window(app::CommandCall& call);

// {token}: the token of the last tavro:window-offer; the bar window only. WindowCapture.
app::CommandOutcome capture_dropped_window(app::CommandCall& call);

// The program's running helpers (managed state, registered on first use).
std::shared_ptr<RunningHelpers> running_helpers(app::App& app);

// Runs the helper with these arguments on the blocking pool and waits for it.
Result<std::optional<WindowCapture>> run_capture_helper(app::App& app,
                                                        const std::vector<std::string>& args);

}  // namespace tavro::capture
