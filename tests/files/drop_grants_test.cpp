/*
 * Checks take_drop_grants, which allows a read only for paths whose drop grant is at most 120
 * seconds old and removes each granted path from the map. A call that names any refused path fails
 * with FILE_GRANT_REQUIRED and leaves the map as it was.
 */
#include "files/drop_grants.hpp"

#include <gtest/gtest.h>

namespace tavro::files {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Far enough past the clock's epoch that kDrop - 200s below still lies after it.
const Clock::time_point kDrop = Clock::time_point{} + 1000s;

TEST(DropGrants, ValidForExactly120SecondsAndServeOneRead) {
  struct Case {
    Clock::duration age;
    bool granted;
  };
  // The bound is inclusive: an age of 120s passes, and one nanosecond more fails.
  const Case cases[] = {
      {0s, true},          {119s, true},  {120s, true},
      {120s + 1ns, false}, {121s, false}, {-5s, true},  // stamped after the check: aged by nothing
  };
  for (const auto& c : cases) {
    app::DropGrants grants{{"/home/s/a.pdf", kDrop}};
    const auto taken = take_drop_grants(grants, {"/home/s/a.pdf"}, kDrop + c.age);
    EXPECT_EQ(taken.ok(), c.granted) << c.age.count();
    if (c.granted) {
      EXPECT_TRUE(grants.empty());  // consumed
      EXPECT_EQ(take_drop_grants(grants, {"/home/s/a.pdf"}, kDrop + c.age).error().code,
                "FILE_GRANT_REQUIRED");
    } else {
      EXPECT_EQ(taken.error().code, "FILE_GRANT_REQUIRED");
      EXPECT_EQ(grants.size(), 1u);
    }
  }
}

TEST(DropGrants, OneRefusedPathConsumesNothing) {
  // /b is 200s old, so it is past the 120s bound, but a refused take still leaves it in the map.
  app::DropGrants grants{{"/a", kDrop}, {"/b", kDrop - 200s}, {"/c", kDrop}};
  EXPECT_EQ(take_drop_grants(grants, {"/a", "/never"}, kDrop).error().code, "FILE_GRANT_REQUIRED");
  EXPECT_EQ(take_drop_grants(grants, {"/a", "/b"}, kDrop).error().code, "FILE_GRANT_REQUIRED");
  EXPECT_EQ(grants.size(), 3u);

  // Only /a and /c are removed; the expired /b stays, so a take never clears stale grants.
  ASSERT_TRUE(take_drop_grants(grants, {"/a", "/c"}, kDrop).ok());
  EXPECT_EQ(grants.size(), 1u);
  EXPECT_TRUE(grants.contains("/b"));
}

}  // namespace
}  // namespace tavro::files
