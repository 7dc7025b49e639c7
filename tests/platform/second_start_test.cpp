#include "platform/second_start.hpp"

#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tavro::platform {
namespace {

using namespace std::chrono_literals;

// A scripted world: each try for the lock and each hand-over takes the next scripted answer
// (the last one repeats); a pause moves the clock 50 ms on.
struct Script {
  std::deque<LockAttempt> locks;
  std::deque<HandOverAttempt> hand_overs;
  StartSteps::Clock::time_point clock{};
  int pauses = 0;
  int hand_over_tries = 0;

  template <class T>
  static T next(std::deque<T>& answers) {
    T answer = answers.front();
    if (answers.size() > 1) answers.pop_front();
    return answer;
  }

  StartDecision settle(std::chrono::milliseconds patience = 1000ms) {
    StartSteps steps;
    steps.try_lock = [this] { return next(locks); };
    steps.hand_over = [this](StartSteps::Clock::time_point) {
      ++hand_over_tries;
      return next(hand_overs);
    };
    steps.pause = [this] {
      ++pauses;
      clock += 50ms;
    };
    steps.now = [this] { return clock; };
    return settle_start(steps, patience);
  }
};

TEST(SecondStart, SettlesByTheLockAndTheRunningProgramsAnswer) {
  using L = LockAttempt;
  using H = HandOverAttempt;
  using D = StartDecision;
  struct Case {
    const char* name;
    std::deque<L> locks;
    std::deque<H> hand_overs;
    D decision;
    int hand_over_tries;
  };
  const std::vector<Case> cases = {
      {"nobody runs", {L::kOurs}, {H::kRefused}, D::kPrimary, 0},
      {"no lock can be made", {L::kUnusable}, {H::kTaken}, D::kUnavailable, 0},
      {"a running program takes it", {L::kHeld}, {H::kTaken}, D::kHandedOver, 1},
      {"another user's listener", {L::kHeld}, {H::kRefused}, D::kUnavailable, 1},
      // Quitting: it answers "ending", then no longer listens, then the lock is free.
      {"started while the running one quits",
       {L::kHeld, L::kHeld, L::kHeld, L::kOurs},
       {H::kNotTaken, H::kNoListener},
       D::kPrimary,
       3},
      // Starting: not listening yet, then it takes the launch once its windows are up.
      {"started beside one still starting",
       {L::kHeld},
       {H::kNoListener, H::kNoListener, H::kTaken},
       D::kHandedOver,
       3},
      // Stuck: holds the lock and never takes anything; the start gives up, it never claims
      // a hand-over that did not happen.
      {"a running one that never takes it", {L::kHeld}, {H::kNotTaken}, D::kUnavailable, 21},
  };
  for (const auto& row : cases) {
    Script script{row.locks, row.hand_overs};
    EXPECT_EQ(script.settle(), row.decision) << row.name;
    EXPECT_EQ(script.hand_over_tries, row.hand_over_tries) << row.name;
  }
}

TEST(SecondStart, WaitsNoLongerThanItsPatience) {
  Script script{{LockAttempt::kHeld}, {HandOverAttempt::kNoListener}};
  EXPECT_EQ(script.settle(300ms), StartDecision::kUnavailable);
  EXPECT_EQ(script.pauses, 6);
}

}  // namespace
}  // namespace tavro::platform
