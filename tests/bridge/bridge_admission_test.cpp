/*
 * Unit tests for the bridge's three admission checks, each driven by explicit times rather than a
 * clock. RateWindow lets 60 connections into a window, and the first connection more than 60
 * seconds after the window began starts the next one. is_fresh accepts a send time from 30 seconds
 * behind to 5 seconds ahead of now. ReplayTable keeps identifiers byte for byte, drops each one
 * once now is 31 seconds past it, and refuses every new identifier while it holds 4096.
 */
#include "bridge/bridge_admission.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tavro::bridge {
namespace {

using std::chrono::seconds;

TEST(RateWindow, SixtyPerWindowThenANewWindowFromTheNextLateConnection) {
  const std::chrono::steady_clock::time_point start{};
  RateWindow rate(start);
  // The first window begins at start, and these sixty admissions at 0 to 59 seconds fill it.
  for (int i = 0; i < 60; ++i) EXPECT_TRUE(rate.admit(start + seconds(i % 60))) << i;
  EXPECT_FALSE(rate.admit(start + seconds(59)));
  EXPECT_FALSE(rate.admit(start + seconds(60)));  // "more than 60 seconds" has not passed
  // 61 s after the start a new window begins with this connection, not on a fixed grid.
  EXPECT_TRUE(rate.admit(start + seconds(61)));
  // The second window began at 61 s with one admission, so 59 more make sixty at 100 s.
  for (int i = 0; i < 59; ++i) EXPECT_TRUE(rate.admit(start + seconds(100)));
  // 121 s is exactly 60 s after the window began at 61 s, so it is still full; 122 s is more than
  // 60 s later and opens a new window.
  EXPECT_FALSE(rate.admit(start + seconds(121)));
  EXPECT_TRUE(rate.admit(start + seconds(122)));
}

TEST(RequestAge, ThirtySecondsBehindAndFiveAhead) {
  const std::uint64_t now = 1'700'000'000;
  EXPECT_TRUE(is_fresh(now, now));
  EXPECT_TRUE(is_fresh(now - 30, now));
  EXPECT_FALSE(is_fresh(now - 31, now));
  EXPECT_TRUE(is_fresh(now + 5, now));
  EXPECT_FALSE(is_fresh(now + 6, now));
  EXPECT_FALSE(is_fresh(0, now));
  EXPECT_FALSE(is_fresh(UINT64_MAX, now));
  // With now at 0, a time 3 s ahead is still inside the 5 s allowance.
  EXPECT_TRUE(is_fresh(3, 0));  // a clock before 1970 reads 0
}

TEST(ReplayTable, RemembersIdsAsWrittenAndForgetsAfterThirtyOneSeconds) {
  ReplayTable table;
  const std::string lower = "2f1c9a57-3d4e-4b7a-9c1d-0e2f3a4b5c6d";
  const std::string upper = "2F1C9A57-3D4E-4B7A-9C1D-0E2F3A4B5C6D";
  EXPECT_TRUE(table.remember(lower, 100));
  EXPECT_FALSE(table.remember(lower, 100));
  EXPECT_TRUE(table.remember(upper, 100));  // the same UUID spelt differently is another id
  // At 130 the entry made at 100 is 30 s old and is kept, so the id is still spent.
  table.forget_old(130);
  EXPECT_FALSE(table.remember(lower, 130));
  table.forget_old(131);
  EXPECT_EQ(table.size(), 0u);
  EXPECT_TRUE(table.remember(lower, 131));
}

TEST(ReplayTable, RefusesEverythingWhenFull) {
  ReplayTable table;
  for (int i = 0; i < 4096; ++i) ASSERT_TRUE(table.remember(std::to_string(i), 1000));
  EXPECT_FALSE(table.remember("new", 1000));
  table.forget_old(1030);
  // Entries made at 1000 are only 30 s old at 1030, so the table stays full; at 1031 they are
  // dropped and room returns.
  EXPECT_FALSE(table.remember("new", 1030));
  table.forget_old(1031);
  EXPECT_TRUE(table.remember("new", 1031));
}

}  // namespace
}  // namespace tavro::bridge
