// Tokens of large transfers: random, for one window and one kind, used once, short-lived.
#include "platform/bulk_transfers.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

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

TEST_F(BulkTokens, TokensAreDistinct) {
  std::set<std::string> seen;
  for (int i = 0; i < 40; ++i) {
    const std::string window = i % 2 == 0 ? "bar" : "workspace";
    auto token = transfers_.allow_message(window, now_);
    ASSERT_TRUE(token.has_value());
    EXPECT_EQ(token->size(), 64u);
    EXPECT_TRUE(transfers_.take(*token, window, Kind::kMessage, now_));
    seen.insert(*token);
  }
  EXPECT_EQ(seen.size(), 40u);
}

// Every command takes one of its window's slots before it runs; its reply, held or not, is
// never dropped for another, and a command beyond the slots is refused before it runs.
TEST_F(BulkTokens, RepliesOfCommandsThatRanAreNeverDropped) {
  for (const std::size_t commands : {std::size_t{16}, std::size_t{17}, std::size_t{64}}) {
    BulkTransfers transfers;
    std::vector<std::string> tokens;
    std::size_t refused = 0;
    for (std::size_t i = 0; i < commands; ++i) {
      if (!transfers.reserve("workspace", now_)) {
        ++refused;
        continue;
      }
      auto token = transfers.hold_reply("workspace", "reply " + std::to_string(i), now_);
      ASSERT_TRUE(token);
      tokens.push_back(*token);
    }
    EXPECT_EQ(refused, commands - kMaxPendingBulk) << commands;
    // The other window has slots of its own.
    EXPECT_TRUE(transfers.reserve("bar", now_));
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      EXPECT_EQ(transfers.take(tokens[i], "workspace", Kind::kReply, now_ + 1s),
                std::optional<std::string>("reply " + std::to_string(i)))
          << commands;
    }
    EXPECT_EQ(transfers.slots_taken("workspace"), 0u);
  }
}

TEST_F(BulkTokens, ASlotComesBackWhenTheReplyWentOutFetchedOrExpired) {
  for (std::size_t i = 0; i < kMaxPendingBulk; ++i) ASSERT_TRUE(transfers_.reserve("bar", now_));
  EXPECT_FALSE(transfers_.reserve("bar", now_));
  transfers_.release("bar");  // a small reply, sent as script text
  EXPECT_TRUE(transfers_.reserve("bar", now_));
  const auto held = transfers_.hold_reply("bar", "large", now_);
  ASSERT_TRUE(held);
  EXPECT_FALSE(transfers_.reserve("bar", now_));
  ASSERT_TRUE(transfers_.take(*held, "bar", Kind::kReply, now_));
  EXPECT_TRUE(transfers_.reserve("bar", now_));
  ASSERT_TRUE(transfers_.hold_reply("bar", "never fetched", now_));
  EXPECT_FALSE(transfers_.reserve("bar", now_ + 30s));
  EXPECT_TRUE(transfers_.reserve("bar", now_ + 30s + 1ms));
  EXPECT_EQ(transfers_.slots_taken("bar"), kMaxPendingBulk);
}

TEST_F(BulkTokens, MessagesNotPostedYetAreBoundedPerWindow) {
  std::vector<std::string> tokens;
  for (std::size_t i = 0; i < kMaxPendingBulk; ++i) {
    auto token = transfers_.allow_message("bar", now_);
    ASSERT_TRUE(token);
    tokens.push_back(*token);
  }
  EXPECT_FALSE(transfers_.allow_message("bar", now_));
  EXPECT_TRUE(transfers_.allow_message("workspace", now_));
  for (const auto& token : tokens) {
    EXPECT_TRUE(transfers_.take(token, "bar", Kind::kMessage, now_));  // none gave way
  }
  EXPECT_TRUE(transfers_.allow_message("bar", now_));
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
