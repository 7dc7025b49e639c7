// The offer of a dropped window: one token, once, for 10 seconds.
#include "windows/window_offer.hpp"

#include <gtest/gtest.h>

namespace tavro::windows {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kToken = "0f8c7a4e-2b1d-4c3e-9a5f-6d7e8f901234";
const std::string kOther = "1f8c7a4e-2b1d-4c3e-9a5f-6d7e8f901234";

// Turns a result into "OK" on success or into its error code, so each expectation compares a
// single string.
std::string code_of(const Result<OfferedWindow>& result) {
  return result ? "OK" : std::string(result.error().code);
}

TEST(WindowOffer, RightTokenWithinTenSecondsTakesItOnce) {
  WindowDropState state;
  const auto t0 = Clock::now();
  store_window_offer(state, {kToken, t0, 4711, 812});
  // Taking at exactly t0 + 10s still succeeds, so the ten-second limit includes its end point.
  const auto taken = take_window_offer(state, kToken, t0 + 10s);
  ASSERT_TRUE(taken.ok());
  EXPECT_EQ(*taken, (OfferedWindow{4711, 812}));
  // The first take used up the offer, so the same token a second time reports WINDOW_DROP_EXPIRED.
  EXPECT_EQ(code_of(take_window_offer(state, kToken, t0 + 10s)), "WINDOW_DROP_EXPIRED");
}

TEST(WindowOffer, ExpiresJustAfterTenSeconds) {
  WindowDropState state;
  const auto t0 = Clock::now();
  store_window_offer(state, {kToken, t0, 1, 2});
  // One nanosecond past the limit is already expired.
  EXPECT_EQ(code_of(take_window_offer(state, kToken, t0 + 10s + 1ns)), "WINDOW_DROP_EXPIRED");
  // An expired take also clears the stored offer, which is why the next case stores it again.
  EXPECT_FALSE((*state.offer.lock())->has_value());

  store_window_offer(state, {kToken, t0, 1, 2});
  EXPECT_EQ(code_of(take_window_offer(state, kToken, t0 + 10500ms)), "WINDOW_DROP_EXPIRED");
  EXPECT_FALSE((*state.offer.lock())->has_value());
}

TEST(WindowOffer, WrongTokenKeepsTheOfferAndANewerDropReplacesIt) {
  WindowDropState state;
  const auto t0 = Clock::now();
  store_window_offer(state, {kToken, t0, 1, 2});
  // The wrong tokens are one differing only in its first character, one a character short, one
  // with a trailing space and an empty one. Each gets the same code as an expired offer, so a
  // caller cannot tell a wrong token from a stale one.
  for (const std::string& wrong : {kOther, kToken.substr(0, 35), kToken + " ", std::string()}) {
    EXPECT_EQ(code_of(take_window_offer(state, wrong, t0 + 1s)), "WINDOW_DROP_EXPIRED") << wrong;
  }
  // A wrong token leaves the offer in place for the right one.
  EXPECT_TRUE((*state.offer.lock())->has_value());

  // A newer drop replaces the stored offer, so the earlier token stops matching.
  store_window_offer(state, {kOther, t0 + 2s, 3, 4});
  EXPECT_EQ(code_of(take_window_offer(state, kToken, t0 + 3s)), "WINDOW_DROP_EXPIRED");
  EXPECT_EQ(*take_window_offer(state, kOther, t0 + 3s), (OfferedWindow{3, 4}));
}

TEST(WindowOffer, BrokenLockExpiresAndDropsNewOffers) {
  WindowDropState state;
  // With the lock broken, storing leaves nothing that a take can find.
  state.offer.break_for_test();
  store_window_offer(state, {kToken, Clock::now(), 1, 2});
  EXPECT_EQ(code_of(take_window_offer(state, kToken, Clock::now())), "WINDOW_DROP_EXPIRED");
}

}  // namespace
}  // namespace tavro::windows
