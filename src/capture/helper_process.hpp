// One run of the capture helper as a child process: no shell, standard input from /dev/null,
// standard output and error through pipes, bounded in time and in output. A helper never
// outlives the program: the program's end stops every running one (RunningHelpers), and one
// whose program died is ended by the system.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "capture/capture_output.hpp"
#include "tavro/common/result.hpp"

namespace tavro::capture {

struct HelperBounds {
  // Above the helper's own limits (120 s picker, 30 s window), so a working helper always
  // answers first; this only ends a helper that hangs.
  std::chrono::milliseconds time_limit{150'000};
  std::size_t output_limit = kMaxHelperOutputBytes;
};

// The helpers running now. A helper in the picker holds the pointer and the keyboard until it
// ends, so the program's end stops them all. Any thread.
class RunningHelpers {
 public:
  // Ends every running helper now (its capture fails), and keeps any more from starting.
  void stop_all();
  bool stopped() const;

 private:
  friend class HelperProcess;
  mutable std::mutex mutex_;
  std::set<pid_t> pids_;  // started and not yet reaped, so none of them names another process
  bool stopped_ = false;
};

class HelperProcess {
 public:
  // Started once exec has succeeded. Nothing on any failure, and once `running` was stopped.
  // The helper is ended by the system when the thread that starts it ends, so that thread waits
  // for it (collect()) or lets it go (destruction) itself.
  static std::optional<HelperProcess> start(const std::filesystem::path& program,
                                            const std::vector<std::string>& args,
                                            std::shared_ptr<RunningHelpers> running);

  HelperProcess(HelperProcess&& other) noexcept;
  HelperProcess& operator=(HelperProcess&&) = delete;
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;
  // A helper still running is killed and reaped.
  ~HelperProcess();

  // Reads standard output up to the limit (one byte more marks it cut, and ends the helper),
  // discards standard error, and waits for the exit within the time limit (then kills it).
  HelperExit collect(const HelperBounds& bounds);

 private:
  HelperProcess(pid_t pid, int out, int err, std::shared_ptr<RunningHelpers> running)
      : pid_(pid), out_(out), err_(err), running_(std::move(running)) {}
  void kill_and_reap();
  // Reaps the helper if it has ended, and then forgets it. False while it runs.
  bool reaped(int& status);

  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::shared_ptr<RunningHelpers> running_;
};

}  // namespace tavro::capture
