// Requests from outside the program to end it: SIGTERM (what the desktop sends every program of
// a session at logout and shutdown, and what `kill` sends), SIGINT and SIGHUP (the terminal or
// the X session gone). Instead of ending at once, the program hears of each on the main thread
// and ends on its own, after a bounded wait; the bound is timed here too.
// Managed state: app.state<platform::EndRequests>().
#pragma once

#include <chrono>
#include <functional>

namespace tavro::platform {

// Which signal asked. SIGINT is the student's own Ctrl+C in the terminal that started the
// program; the others come from the desktop or another program (a logout sends SIGTERM and then
// SIGHUP to every program of the session).
enum class EndSignal { kTerminate, kHangUp, kInterrupt };

class EndRequests {
 public:
  virtual ~EndRequests() = default;
  // From now on each request calls on_request on the main thread instead of ending the
  // process. Signals of one kind that arrive together (read in one wake-up of the main loop)
  // are one request. Main thread; once.
  virtual void watch(std::function<void(EndSignal)> on_request) = 0;
  // Runs work once on the main thread after delay. Main thread.
  virtual void after(std::chrono::milliseconds delay, std::function<void()> work) = 0;
  // From now on each request ends the process at once with status 0, without the main thread:
  // the main loop has returned and can no longer take it. Any thread; never undone.
  virtual void end_at_once() = 0;
};

}  // namespace tavro::platform
