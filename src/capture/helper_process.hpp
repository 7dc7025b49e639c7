// One run of the capture helper as a child process: no shell, standard input from /dev/null,
// standard output and error through pipes, bounded in time and in output.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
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

class HelperProcess {
 public:
  // Started once exec has succeeded (posix_spawn returns after it). Nothing on any failure.
  static std::optional<HelperProcess> start(const std::filesystem::path& program,
                                            const std::vector<std::string>& args);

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
  HelperProcess(pid_t pid, int out, int err) : pid_(pid), out_(out), err_(err) {}
  void kill_and_reap();

  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
};

}  // namespace tavro::capture
