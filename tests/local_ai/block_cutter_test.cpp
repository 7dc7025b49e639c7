/*
 * Tests how BlockCutter splits a byte stream into blocks. Event streams end a block at the
 * earliest empty line, written either as "\n\n" or "\r\n\r\n", and Ollama line streams end one at
 * each line feed. Bytes go in through append and come out through next_block until it yields an
 * empty optional; bytes with no delimiter yet stay inside and are read with take_rest. The tests
 * also cover delimiters split across appends, the UTF-8 check on each block and the bound on the
 * open buffer.
 */
#include "local_ai/block_cutter.hpp"

#include <gtest/gtest.h>

namespace tavro::local_ai {
namespace {

using providers::StreamKind;

// Feeds all bytes in one append and then drains next_block. An ok result with no value means no
// complete block is left, and the leftover bytes are handed to rest only when a pointer is given.
std::vector<std::string> blocks_of(StreamKind kind, std::string_view bytes,
                                   std::string* rest = nullptr) {
  BlockCutter cutter(kind);
  EXPECT_TRUE(cutter.append(bytes).ok());
  std::vector<std::string> blocks;
  while (true) {
    auto block = cutter.next_block();
    EXPECT_TRUE(block.ok());
    // The loop stops on an error as well as on the end, so a block that fails cannot keep the loop
    // running.
    if (!block.ok() || !*block) break;
    blocks.emplace_back(**block);
  }
  if (rest != nullptr) *rest = cutter.take_rest();
  return blocks;
}

using Blocks = std::vector<std::string>;

TEST(LocalAiBlockCutter, EventsEndAtTheEarliestEmptyLine) {
  std::string rest;
  // "c\n\n\n\nd" is traced as follows: "c" ends at the first "\n\n", the second "\n\n" closes an
  // empty block "", and "d" has no delimiter, so it stays as the rest.
  EXPECT_EQ(blocks_of(StreamKind::kOpenAiChunks, "a\r\n\r\nb\n\nc\n\n\n\nd", &rest),
            (Blocks{"a", "b", "c", ""}));
  EXPECT_EQ(rest, "d");
  // "\r\n\r\n" before "\n\n" splits at the former, and the other way round.
  EXPECT_EQ(blocks_of(StreamKind::kAnthropicEvents, "x\r\n\r\ny\n\n"), (Blocks{"x", "y"}));
  EXPECT_EQ(blocks_of(StreamKind::kAnthropicEvents, "x\n\ny\r\n\r\n"), (Blocks{"x", "y"}));
  // A lone CR LF is no empty line; "\r\n\n" ends at its "\n\n".
  EXPECT_EQ(blocks_of(StreamKind::kOpenAiChunks, "x\r\ny\r\n\nz", &rest), (Blocks{"x\r\ny\r"}));
  EXPECT_EQ(rest, "z");
  EXPECT_EQ(blocks_of(StreamKind::kOpenAiChunks, "\n\n"), (Blocks{""}));
  // A single line feed is no empty line, so no block comes out.
  EXPECT_EQ(blocks_of(StreamKind::kOpenAiChunks, "\n"), Blocks{});
}

TEST(LocalAiBlockCutter, LinesEndAtEachLineFeed) {
  std::string rest;
  // Each "\n" ends a line, so the doubled one yields "", and a "\r" before the "\n" is kept. The
  // unterminated "{" stays as the rest.
  EXPECT_EQ(blocks_of(StreamKind::kOllamaLines, "{}\n\n{\"a\":1}\r\n{", &rest),
            (Blocks{"{}", "", "{\"a\":1}\r"}));
  EXPECT_EQ(rest, "{");
}

TEST(LocalAiBlockCutter, DelimitersSplitAcrossChunksAreFound) {
  BlockCutter cutter(StreamKind::kOpenAiChunks);
  // Only the joined pieces form "data: 1\r\n\r\ndata: 2", so the cutter must find a delimiter
  // whose bytes arrived in separate appends.
  for (std::string_view piece : {"data: 1\r", "\n", "\r", "\ndata: 2"})
    ASSERT_TRUE(cutter.append(piece).ok());
  auto first = cutter.next_block();
  ASSERT_TRUE(first.ok() && first->has_value());
  EXPECT_EQ(**first, "data: 1");
  // "data: 2" has no delimiter yet, so next_block reports nothing rather than handing out a
  // partial block.
  auto none = cutter.next_block();
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());
  ASSERT_TRUE(cutter.append("\n\n").ok());
  auto second = cutter.next_block();
  ASSERT_TRUE(second.ok() && second->has_value());
  EXPECT_EQ(**second, "data: 2");
}

TEST(LocalAiBlockCutter, BlocksMustBeUtf8AndTheOpenRestIsBounded) {
  BlockCutter cutter(StreamKind::kOllamaLines);
  // "\xC3" is a UTF-8 lead byte with no continuation byte. append accepts it, and the error comes
  // only when the block is taken.
  ASSERT_TRUE(cutter.append("\xC3\n").ok());
  auto bad = cutter.next_block();
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().code, "AI_INVALID_RESPONSE");

  BlockCutter bounded(StreamKind::kOpenAiChunks);
  // These two appends fill the open rest to exactly kMaxBlockBuffer, which is still accepted. The
  // third append goes one byte over the bound.
  ASSERT_TRUE(bounded.append(std::string(kMaxBlockBuffer - 1, 'x')).ok());
  ASSERT_TRUE(bounded.append("y").ok());
  auto over = bounded.append("z");
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error(), native_error("AI_TOO_LARGE", "Ein Ereignis der KI ist zu groß."));
}

}  // namespace
}  // namespace tavro::local_ai
