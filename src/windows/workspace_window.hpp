// The workspace window: bringing it forward with an optional source, document or panel for its
// page, keeping it on its screen and not below its minimum size, and the watchdog thread that
// re-checks the bar and the workspace every 2 seconds.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "lib/app.hpp"
#include "lib/command.hpp"
#include "platform/screens.hpp"
#include "tavro/common/result.hpp"
#include "windows/background_threads.hpp"

namespace tavro::windows {

inline constexpr auto kWatchdogPeriod = std::chrono::seconds(2);
inline constexpr double kWorkspaceMinWidth = 540;
inline constexpr double kWorkspaceMinHeight = 430;

// Checks every argument before any window is touched, then shows and focuses the workspace
// and sends open-source, open-document and show-panel, in that order, for those given.
Status open_workspace_panel(app::App& app, const std::optional<std::string>& source_id,
                            const std::optional<std::string>& panel,
                            const std::optional<std::string>& document_id);

struct WorkspaceFit {
  platform::PixelSize minimum;    // the minimum inner size to set
  platform::PixelSize inner;      // the inner size it should have
  platform::PixelPoint position;  // the outer position it should have
};

// The window's target on a work area, or nothing when no change is possible (a zero size, an
// unusable scale).
std::optional<WorkspaceFit> plan_workspace_fit(platform::PixelPoint work_position,
                                               platform::PixelSize work_size, double scale,
                                               platform::PixelPoint outer_position,
                                               platform::PixelSize outer_size,
                                               platform::PixelSize inner_size);

// Moves the window back into its monitor's work area and up to its minimum; leaves a
// minimised, maximised or full-screen window alone.
Status check_workspace_window(app::App& app, const std::string& label);

void workspace_watchdog_loop(app::App& app, StopFlag& stop);

app::CommandOutcome open_workspace(app::CommandCall& call);

}  // namespace tavro::windows
