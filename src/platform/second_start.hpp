// How a start settles beside a program that may already run: it becomes the running program
// when it gets the instance lock; it ends when the running one took its launch over; and while
// the lock is held by a program that does not take launches (one still starting, or one ending
// that no longer listens or answers "ending"), it waits for the lock to come free. So a start
// made while Tavro quits starts Tavro once the quitting one is gone, and a start made at the
// same moment as another leaves exactly one running.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace tavro::platform {

// One try for the instance lock.
enum class LockAttempt {
  kOurs,     // this start holds it now
  kHeld,     // another process holds it
  kUnusable  // the lock file could not be made or locked
};

// One try at handing the launch to a listener.
enum class HandOverAttempt {
  kTaken,       // the running program acted on it
  kNotTaken,    // it answered "ending", or closed without an answer, or did not answer in time
  kNoListener,  // nobody listens on the socket (not yet, or no longer)
  kRefused      // a listener of another user, or the socket failed: hand nothing over
};

// The running program's one-byte answer to a hand-over.
enum class LaunchAnswer : std::uint8_t { kTaken = 1, kEnding = 2 };

enum class StartDecision { kPrimary, kHandedOver, kUnavailable };

struct StartSteps {
  using Clock = std::chrono::steady_clock;
  std::function<LockAttempt()> try_lock;
  // Connects and hands the launch over, waiting for the answer no later than `deadline`.
  std::function<HandOverAttempt(Clock::time_point deadline)> hand_over;
  std::function<void()> pause;  // between tries
  std::function<Clock::time_point()> now;
};

// Tries the lock, then the hand-over, again and again until one of them settles the start or
// `patience` has passed (then kUnavailable: the caller must not write what the running program
// writes).
StartDecision settle_start(const StartSteps& steps, std::chrono::milliseconds patience);

}  // namespace tavro::platform
