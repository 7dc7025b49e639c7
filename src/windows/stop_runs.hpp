// Stopping every running AI answer and cloud task at once, as the pages' cancel commands do
// (`cancel_local_ai`, `cancel_task` on this side), and every capture helper, so the program can
// end without waiting for a stream or the window picker; and telling when those runs have
// ended.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "lib/app.hpp"

namespace tavro::windows {

class StoppedRuns {
 public:
  // Every stopped run has ended and sent its last event (a run lets go of its flag only then).
  bool all_ended() const;
  std::size_t count() const { return flags_.size(); }

 private:
  friend StoppedRuns stop_all_runs(app::App& app);
  std::vector<std::weak_ptr<std::atomic<bool>>> flags_;
};

// Sets the cancel flag of every registered run. A model turn then ends with its "cancelled"
// event and keeps what it sent; a cloud task leaves the registry and the pages hear ABORTED at
// once. With the registry's lock broken there is nothing to stop. Every running capture helper
// (the window picker) is ended too, which lets go of the pointer, and no new one starts.
StoppedRuns stop_all_runs(app::App& app);

}  // namespace tavro::windows
