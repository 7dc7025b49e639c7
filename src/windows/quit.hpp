// Ending the program without losing what the pages hold: "Quit Tavro", a termination signal and
// the session's end first stop the running AI answers, cloud tasks and capture helpers (what the
// pages showed of them stays), then ask both pages to write what they have not saved yet
// ("tavro:flush-workspace"), wait for their word (`workspace_flushed`) at most kQuitSaveBound
// from the request, then end with status 0. Further requests join that end; only the student's
// second "Quit Tavro" or Ctrl+C ends at once. Every end that did not have every page's word, or
// whose page could not write, writes a "quit" entry to the diagnostic log; a failed write also
// leaves the note the next start tells the student of (unsaved_end.hpp). Main thread.
#pragma once

#include <string_view>

#include "lib/app.hpp"
#include "lib/command.hpp"
#include "windows/quit_plan.hpp"
#include "windows/stop_runs.hpp"

namespace tavro::windows {

inline constexpr std::string_view kFlushEvent = "tavro:flush-workspace";
// How often the end looks whether the stopped runs have ended.
inline constexpr auto kRunStopPoll = std::chrono::milliseconds(20);

// Managed state, registered on first use.
struct QuitState {
  QuitPlan plan;
  StoppedRuns runs;
};

// A request to end: from the menu, a signal or the session's end.
void request_quit(app::App& app, QuitCause cause);
// From now on termination signals take the same way as "Quit Tavro" (needs the EndRequests
// facility; without it they end the process as before).
void watch_end_requests(app::App& app);
// Whether the program is on its way out (a request came), though it has not ended yet.
bool quitting(app::App& app);

// Command `workspace_flushed`: optional `written` (boolean, true when left out): whether the
// calling window's page wrote what it held. Reply null.
app::CommandOutcome workspace_flushed(app::CommandCall& call);

}  // namespace tavro::windows
