/*
 * Runs the start as a loop with a single deadline fixed on entry: try the lock, then try the
 * hand-over, then pause. A lock that is ours, a launch that was taken, or a failure settles the
 * start.
 */
#include "platform/second_start.hpp"

namespace tavro::platform {

StartDecision settle_start(const StartSteps& steps, std::chrono::milliseconds patience) {
  const auto deadline = steps.now() + patience;
  for (;;) {
    switch (steps.try_lock()) {
      case LockAttempt::kOurs:
        return StartDecision::kPrimary;
      case LockAttempt::kUnusable:
        return StartDecision::kUnavailable;
      case LockAttempt::kHeld:
        break;
    }
    switch (steps.hand_over(deadline)) {
      case HandOverAttempt::kTaken:
        return StartDecision::kHandedOver;
      case HandOverAttempt::kRefused:
        return StartDecision::kUnavailable;
      case HandOverAttempt::kNotTaken:
      case HandOverAttempt::kNoListener:
        // Starting or ending: the lock comes free, or the listener answers, soon.
        break;
    }
    // This check comes after the hand-over, so even a zero patience gets one lock try and one
    // hand-over before kUnavailable.
    if (steps.now() >= deadline) return StartDecision::kUnavailable;
    steps.pause();
  }
}

}  // namespace tavro::platform
