// Tokens of large transfers: random, for one window and one kind, used once, short-lived.
#include "platform/bulk_transfers.hpp"

#include <gtest/gtest.h>

#include <set>

namespace tavro::platform {
namespace {

using namespace std::chrono_literals;
using Kind = BulkTransfers::Kind;

class BulkTokens : public ::testing::Test {
 protected:
  BulkTransfers transfers_;
  BulkTransfers::Clock::time_point now_ = BulkTransfers::Clock::now();
};

TEST_F(BulkTokens, AHeldReplyIsTakenOnceByItsWindow) {
  const auto token = transfers_.hold_reply("bar", "{\"ok\":true,\"value\":\"x\"}", now_);
  ASSERT_TRUE(token.has_value());
  EXPECT_TRUE(bulk_token_of_path(std::string(kBulkPathPrefix) + *token).has_value());
  EXPECT_EQ(transfers_.take(*token, "bar", Kind::kReply, now_ + 1s),
            std::optional<std::string>("{\"ok\":true,\"value\":\"x\"}"));
  EXPECT_FALSE(transfers_.take(*token, "bar", Kind::kReply, now_ + 1s));  // spent
}

TEST_F(BulkTokens, TheWrongWindowOrKindGetsNothingAndSpendsTheToken) {
  const auto reply = transfers_.hold_reply("bar", "secret", now_);
  const auto message = transfers_.allow_message("bar", now_);
  ASSERT_TRUE(reply && message);
  EXPECT_FALSE(transfers_.take(*reply, "workspace", Kind::kReply, now_));
  EXPECT_FALSE(transfers_.take(*reply, "bar", Kind::kReply, now_));
  EXPECT_FALSE(transfers_.take(*message, "bar", Kind::kReply, now_));  // a message's token
  EXPECT_FALSE(transfers_.take(*message, "bar", Kind::kMessage, now_));
  EXPECT_EQ(transfers_.pending(), 0u);
}

TEST_F(BulkTokens, ExpiresAfterThirtySeconds) {
  const auto in_time = transfers_.allow_message("workspace", now_);
  const auto late = transfers_.allow_message("workspace", now_);
  EXPECT_EQ(transfers_.take(*in_time, "workspace", Kind::kMessage, now_ + 30s),
            std::optional<std::string>(""));
  EXPECT_FALSE(transfers_.take(*late, "workspace", Kind::kMessage, now_ + 30s + 1ms));
}

TEST_F(BulkTokens, TokensAreDistinctAndFewArePending) {
  std::set<std::string> seen;
  std::optional<std::string> first;
  for (int i = 0; i < 40; ++i) {
    auto token = transfers_.hold_reply("bar", "r", now_ + std::chrono::milliseconds(i));
    ASSERT_TRUE(token.has_value());
    if (!first) first = token;
    EXPECT_EQ(token->size(), 64u);
    seen.insert(*token);
  }
  EXPECT_EQ(seen.size(), 40u);
  EXPECT_EQ(transfers_.pending(), kMaxPendingBulk);
  EXPECT_FALSE(transfers_.take(*first, "bar", Kind::kReply, now_ + 1s));  // the oldest gave way
}

TEST(BulkPath, OnlyTheExactFormNamesAToken) {
  const std::string token(64, 'a');
  const struct {
    std::string path;
    bool ok;
  } cases[] = {
      {"/.bulk/" + token, true},
      {"/.bulk/" + std::string(63, 'a'), false},
      {"/.bulk/" + std::string(65, 'a'), false},
      {"/.bulk/" + std::string(63, 'a') + "A", false},
      {"/.bulk/" + std::string(62, 'a') + "/x", false},
      {"/.bulk/../" + token, false},
      {"/bulk/" + token, false},
      {"/.bulk/" + token + "?x", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bulk_token_of_path(c.path).has_value(), c.ok) << c.path;
  }
}

}  // namespace
}  // namespace tavro::platform
