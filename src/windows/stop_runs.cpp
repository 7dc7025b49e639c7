/*
 * Stops the capture helpers, then walks the run registry under its lock, keeping a weak pointer to
 * each run's cancel flag before cancelling it; all_ended is true once every pointer has expired.
 */
#include "windows/stop_runs.hpp"

#include "capture/capture_commands.hpp"
#include "cloud/task_stream.hpp"
#include "lib/native_state.hpp"

namespace tavro::windows {

bool StoppedRuns::all_ended() const {
  for (const auto& flag : flags_) {
    if (!flag.expired()) return false;
  }
  return true;
}

StoppedRuns stop_all_runs(app::App& app) {
  // A capture helper in the picker holds the pointer and the keyboard until it ends.
  capture::running_helpers(app)->stop_all();
  StoppedRuns stopped;
  auto* native = app.state<app::NativeState>();
  if (native == nullptr) return stopped;
  auto registry = native->run_registry.lock();
  if (!registry) return stopped;
  // stop_task_run returns the entry to go on from; other runs only get their flag set and stay.
  for (auto entry = (*registry)->begin(); entry != (*registry)->end();) {
    stopped.flags_.push_back(entry->second.cancelled);
    if (entry->second.kind == app::RunKind::kCloudTask) {
      entry = cloud::stop_task_run(app, **registry, entry);
    } else {
      entry->second.cancel();
      ++entry;
    }
  }
  return stopped;
}

}  // namespace tavro::windows
