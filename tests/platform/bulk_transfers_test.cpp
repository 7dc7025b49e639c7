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

// One store and one fixed start time per test; every call takes the time explicitly, so expiry can
// be checked without waiting.
class BulkTokens : public ::testing::Test {
 protected:
  BulkTransfers transfers_;
  BulkTransfers::Clock::time_point now_ = BulkTransfers::Clock::now();
};

TEST_F(BulkTokens, AHeldReplyIsTakenOnceByItsWindow) {
  const auto token = transfers_.hold_reply("bar", "{\"ok\":true,\"value\":\"x\"}", now_);
  ASSERT_TRUE(token.has_value());
  // The bulk path prefix followed by the token is a path that bulk_token_of_path recognizes.
  EXPECT_TRUE(bulk_token_of_path(std::string(kBulkPathPrefix) + *token).has_value());
  EXPECT_EQ(transfers_.take(*token, "bar", Kind::kReply, now_ + 1s),
            std::optional<std::string>("{\"ok\":true,\"value\":\"x\"}"));
  EXPECT_FALSE(transfers_.take(*token, "bar", Kind::kReply, now_ + 1s));  // spent
}

// A take by the wrong window or of the wrong kind returns nothing and spends the token. The right
// window then gets nothing either, and no transfer is left pending.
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
  // A take at exactly 30 s still succeeds, and a message token yields an empty string; 1 ms later
  // the token has expired.
  EXPECT_EQ(transfers_.take(*in_time, "workspace", Kind::kMessage, now_ + 30s),
            std::optional<std::string>(""));
  EXPECT_FALSE(transfers_.take(*late, "workspace", Kind::kMessage, now_ + 30s + 1ms));
}

TEST_F(BulkTokens, TokensAreDistinct) {
  std::set<std::string> seen;
  // 40 tokens, alternating between two windows, each taken at once so no per-window bound gets in
  // the way; all are 64 characters long and no two are equal.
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
  // A fresh store per count. The expected refusals, commands − kMaxPendingBulk, require a bound of
  // at most 16; with 16, for example, the counts give 0, 1 and 48 refused.
  for (const std::size_t commands : {std::size_t{16}, std::size_t{17}, std::size_t{64}}) {
    BulkTransfers transfers;
    std::vector<std::string> tokens;
    std::size_t refused = 0;
    for (std::size_t i = 0; i < commands; ++i) {
      if (!transfers.reserve("workspace", now_)) {
        ++refused;
        continue;
      }
      // hold_reply fills the slot reserve took instead of needing another, so the refusals come
      // only from reserve.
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
    // Once every held reply is taken, no slot of the window stays in use.
    EXPECT_EQ(transfers.slots_taken("workspace"), 0u);
  }
}

// Fills every slot, then frees one without a held reply and takes it back. A held reply keeps its
// slot until it is taken, so taking it frees one. The unfetched reply still holds its slot at +30
// s and frees it at +30 s + 1 ms, so the count ends back at kMaxPendingBulk.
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

// Message tokens are bounded per window and separately from the other window. The bound refuses
// new tokens rather than evicting old ones, and taking one makes room again.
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

// The parts of one large reply: each taken once, in its own kind, by its window, and together
// in the one slot their command took until the last is taken or expired.
TEST_F(BulkTokens, ThePartsOfAReplyShareOneSlotAndAreTakenOnceEach) {
  // One reservation, then three part tokens that all count against that single slot.
  ASSERT_TRUE(transfers_.reserve("workspace", now_));
  auto tokens = transfers_.hold_reply_parts("workspace", {"ab", "cd", "ef"}, now_);
  ASSERT_TRUE(tokens);
  ASSERT_EQ(tokens->size(), 3u);
  EXPECT_EQ(transfers_.slots_taken("workspace"), 1u);
  // Not as a whole reply (the address), nor by another window, which spends it.
  EXPECT_FALSE(transfers_.take((*tokens)[0], "workspace", Kind::kReply, now_));
  EXPECT_FALSE(transfers_.take((*tokens)[1], "bar", Kind::kReplyPart, now_));
  EXPECT_FALSE(transfers_.take((*tokens)[1], "workspace", Kind::kReplyPart, now_));
  EXPECT_EQ(transfers_.slots_taken("workspace"), 1u);
  EXPECT_EQ(transfers_.take((*tokens)[2], "workspace", Kind::kReplyPart, now_),
            std::optional<std::string>("ef"));
  EXPECT_FALSE(transfers_.take((*tokens)[2], "workspace", Kind::kReplyPart, now_));  // spent
  EXPECT_EQ(transfers_.slots_taken("workspace"), 0u);

  // Parts never taken give their slot back when they expire.
  ASSERT_TRUE(transfers_.reserve("workspace", now_));
  ASSERT_TRUE(transfers_.hold_reply_parts("workspace", {"gh", "ij"}, now_));
  EXPECT_EQ(transfers_.slots_taken("workspace"), 1u);
  // At 30 s + 1 ms the untaken parts have expired and freed their slot, which the new reservation
  // then takes.
  EXPECT_TRUE(transfers_.reserve("workspace", now_ + 30s + 1ms));
  EXPECT_EQ(transfers_.slots_taken("workspace"), 1u);  // the command just reserved
}

TEST_F(BulkTokens, ManyLargeRepliesHeldInPartsLeaveTheOtherSlots) {
  // kMaxPendingBulk − 1 commands each hold the most parts allowed, yet take only one slot each, so
  // exactly one more reservation fits.
  for (std::size_t i = 0; i + 1 < kMaxPendingBulk; ++i) {
    ASSERT_TRUE(transfers_.reserve("workspace", now_));
    ASSERT_TRUE(transfers_.hold_reply_parts(
        "workspace", std::vector<std::string>(kMaxReplyParts, "part"), now_));
  }
  EXPECT_TRUE(transfers_.reserve("workspace", now_));
  EXPECT_FALSE(transfers_.reserve("workspace", now_));
}

TEST(ReplyParts, LargeTextsAreCutEvenlyBetweenCharacters) {
  const std::string euro = "\xe2\x82\xac";       // three bytes
  const std::string smile = "\xf0\x9f\x98\x80";  // four bytes
  const std::size_t large = 16 * 1024 * 1024;
  const struct {
    const char* name;
    std::string text;
    std::size_t parts;
  } cases[] = {
      {"small", "abc", 1},
      {"at the part size", std::string(kReplyPartSize, 'a'), 1},
      {"just over", std::string(kReplyPartSize + 1, 'a'), 2},
      {"16 MB", std::string(large, 'a'), 8},
      {"beyond the most parts", std::string(kMaxReplyParts * kReplyPartSize + 1, 'a'), 8},
      {"three-byte characters",
       [&] {
         // Just over three part sizes of three-byte characters, so no multiple of kReplyPartSize
         // falls on a character start.
         std::string text;
         while (text.size() <= 3 * kReplyPartSize) text += euro;
         return text;
       }(),
       4},
      {"four-byte characters after one byte",
       [&] {
         // The leading byte shifts every four-byte character off alignment, so a cut at a plain
         // byte offset would land inside one.
         std::string text = "x";
         while (text.size() <= kReplyPartSize) text += smile;
         return text;
       }(),
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto parts = reply_parts(std::string(c.text));
    ASSERT_EQ(parts.size(), c.parts);
    std::string joined;
    for (const auto& part : parts) {
      EXPECT_FALSE(part.empty());
      // Each part starts a character: the page takes each as a string of its own.
      EXPECT_NE(static_cast<unsigned char>(part.front()) & 0xc0, 0x80);
      // Each part stays within an even share plus 4 bytes, the slack that moving a cut to a
      // character start may need.
      EXPECT_LE(part.size(), c.text.size() / c.parts + 4);
      joined += part;
    }
    // Joined again, the parts give back every byte once and in order.
    EXPECT_TRUE(joined == c.text);
  }
}

// Only the compact form with exactly 64 lower-case token characters is accepted; spaces, a shorter
// token, upper case or any other message are refused.
TEST(BulkPath, APartIsAskedForOnlyInTheExactForm) {
  const std::string token(64, 'b');
  const struct {
    std::string message;
    bool ok;
  } cases[] = {
      {R"({"part":")" + token + R"("})", true},
      {R"({"part":")" + std::string(63, 'b') + R"("})", false},
      {R"({"part":")" + token + R"(" })", false},
      {R"({ "part":")" + token + R"("})", false},
      {R"({"part":")" + std::string(64, 'B') + R"("})", false},
      {R"({"cmd":"load_workspace","args":{}})", false},
  };
  for (const auto& c : cases) {
    const auto found = part_token_of_message(c.message);
    EXPECT_EQ(found.has_value(), c.ok) << c.message;
    if (found) {
      EXPECT_EQ(*found, token);
    }
  }
}

// Only the prefix followed by exactly 64 lower-case characters names a token; other lengths, upper
// case, an extra segment, a dot-dot step, a different folder or a query all fail.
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
