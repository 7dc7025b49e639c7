/*
 * Tests the parser that turns provider stream lines into answer text, reasoning, finish reasons
 * and errors. parse_blocks feeds one state through parse_ai_stream_line block by block, stops at
 * the first failing status, and otherwise calls flush_stream_rest to release anything still held
 * back, the same order a full turn needs. The cases cover joining of event-stream data lines,
 * think tags split across pieces for local providers, the bounds on reasoning and finish reasons,
 * error mapping per dialect, typed content blocks with their index and count limits, and done
 * lines in newline-delimited JSON.
 */
#include "local_ai/stream_parser.hpp"

#include <gtest/gtest.h>

#include "local_ai/turn_record.hpp"
#include "local_ai_test_support.hpp"

namespace tavro::local_ai {
namespace {

using namespace testing;

// Feeds blocks to a fresh state; the answer text, or the first failure.
struct Parsed {
  std::string answer;
  std::optional<NativeError> error;
};

// On failure the text gathered so far is returned with the error, so a test can check both.
Parsed parse_blocks(AiStreamState& state, std::initializer_list<std::string_view> blocks) {
  Parsed parsed;
  for (std::string_view block : blocks) {
    if (Status status = parse_ai_stream_line(state, block, parsed.answer); !status) {
      parsed.error = status.error();
      return parsed;
    }
  }
  // Flush runs only when every block passed, and its error is kept as well.
  if (Status status = flush_stream_rest(state, "", parsed.answer); !status)
    parsed.error = status.error();
  return parsed;
}

// Wraps a JSON value as the content delta of one chat chunk; callers pass JSON text, such as a
// quoted string.
std::string content_chunk(std::string_view json_text) {
  return "data: {\"choices\":[{\"delta\":{\"content\":" + std::string(json_text) + "}}]}";
}

TEST(LocalAiSseBlocks, DataLinesAreJoinedAndOtherLinesIgnored) {
  AiStreamState state(row("openai"));
  // The first block joins two data lines into one JSON object split across them. The second skips
  // event, id and comment lines, takes a tab after "data:" and a trailing CR, with substr(6)
  // removing the chunk's "data: ". Then "retry" is ignored, an empty data line is ignored, and
  // "[DONE]" without a space ends the stream.
  const Parsed parsed = parse_blocks(
      state, {"data: {\"choices\":[{\"delta\":\ndata: {\"content\":\"joined\"}}]}",
              "event: x\r\nid: 1\r\n: comment\r\ndata:\t" + content_chunk("\"!\"").substr(6) + "\r",
              "retry: 10", "data:", "data:[DONE]"});
  ASSERT_FALSE(parsed.error.has_value());
  EXPECT_EQ(parsed.answer, "joined!");
  EXPECT_TRUE(state.done);
}

TEST(LocalAiThinkTags, LocalProvidersDropThinkingEvenWhenTagsAreSplit) {
  struct Case {
    std::vector<std::string> pieces;
    std::string answer;
  };
  // Tags are reassembled across any split, each closed think section is dropped, a tag start left
  // at the end is released as text by the flush, and only the exact lowercase tag counts, so
  // "<thinking>" and upper case stay text.
  const std::vector<Case> cases = {
      {{"vor<think>geheim</think>nach"}, "vornach"},
      {{"vor<th", "ink>geheim</th", "ink>nach"}, "vornach"},
      {{"<", "t", "h", "i", "n", "k", ">", "x", "<", "/", "think", ">", "y"}, "y"},
      {{"a<think>b</think>c<think>d</think>e"}, "ace"},
      {{"ende <thi"}, "ende <thi"},            // a tag start left at the end is text
      {{"<think>nie geschlossen </thi"}, ""},  // thinking never closed is dropped
      {{"x < y <thinking> z"}, "x < y <thinking> z"},
      {{"<THINK>laut</THINK>"}, "<THINK>laut</THINK>"},
  };
  for (const Case& c : cases) {
    AiStreamState state(row("lmstudio"));
    std::string answer;
    for (const std::string& piece : c.pieces) split_think_tags(state, piece, answer);
    ASSERT_TRUE(flush_stream_rest(state, "", answer).ok());
    EXPECT_EQ(answer, c.answer) << c.pieces.front();
    // answer_length counts only the bytes that reached the answer, so it must equal the expected
    // text's size.
    EXPECT_EQ(state.answer_length, c.answer.size());
  }
}

// A provider without tag handling leaves think tags in the answer.
TEST(LocalAiThinkTags, OtherProvidersPassThemThrough) {
  AiStreamState state(row("openai"));
  std::string answer;
  split_think_tags(state, "a<think>b</think>c", answer);
  EXPECT_EQ(answer, "a<think>b</think>c");
}

// "abc<thin" ends in "<thin", 5 characters of "<think>"; a complete tag gives 0 because it is no
// longer partial, and "</think" is 7 of the 8 in "</think>".
TEST(LocalAiPartialTagLength, CountsTheLongestProperPrefixAtTheEnd) {
  EXPECT_EQ(partial_tag_length("abc<thin", "<think>"), 5u);
  EXPECT_EQ(partial_tag_length("abc<", "<think>"), 1u);
  EXPECT_EQ(partial_tag_length("abc<think>", "<think>"), 0u);
  EXPECT_EQ(partial_tag_length("", "<think>"), 0u);
  EXPECT_EQ(partial_tag_length("</think", "</think>"), 7u);
}

TEST(LocalAiOpenAiChunks, ReasoningTextOnlyForFlaggedProvidersAndBounded) {
  const std::string reasoning =
      "data: {\"choices\":[{\"delta\":{\"reasoning_content\":\"step\"}}]}";
  // Without the reasoning flag, reasoning_content is dropped.
  AiStreamState plain(row("openai"));
  ASSERT_FALSE(parse_blocks(plain, {reasoning}).error.has_value());
  EXPECT_EQ(plain.reasoning, "");

  AiStreamState flagged(row("zai"));
  // The fill stops 4 bytes short of the bound, so the first "step" fits exactly, and the second is
  // dropped with no error.
  flagged.reasoning.assign(kMaxReasoningBytes - 4, 'r');
  ASSERT_FALSE(parse_blocks(flagged, {reasoning, reasoning}).error.has_value());
  EXPECT_EQ(flagged.reasoning.size(), kMaxReasoningBytes);  // the second piece no longer fits
}

TEST(LocalAiOpenAiChunks, FinishReasons) {
  AiStreamState state(row("groq"));
  const std::string long_reason(40, 'r');
  ASSERT_FALSE(parse_blocks(state, {"data: {\"choices\":[{\"delta\":{},\"finish_reason\":\"" +
                                        long_reason + "\"}]}",
                                    "data: {\"choices\":[{\"delta\":{},\"finish_reason\":null}]}"})
                   .error.has_value());
  // A 40-character reason is cut to its first 32, and the later null leaves it in place.
  EXPECT_EQ(state.finish_reason.value_or(""), std::string(32, 'r'));

  // Both filter reasons fail the turn with AI_FILTERED even though text has already arrived.
  for (std::string_view filtered : {"content_filter", "sensitive"}) {
    AiStreamState after_text(row("groq"));
    const Parsed parsed = parse_blocks(
        after_text,
        {content_chunk("\"schon da\""), "data: {\"choices\":[{\"delta\":{},\"finish_reason\":\"" +
                                            std::string(filtered) + "\"}]}"});
    ASSERT_TRUE(parsed.error.has_value());
    EXPECT_EQ(*parsed.error,
              native_error("AI_FILTERED", "Die KI konnte diese Aufgabe nicht beantworten."));
  }
}

TEST(LocalAiStreamErrors, ErrorObjectsAndErrorLinesMapToCodes) {
  struct Case {
    std::string_view provider;
    std::string block;
    std::string_view code;
  };
  // An empty code means the block must parse without error; "error":null beside content and an
  // ollama error that is not a text are both passed over. A numeric 429 maps to rate limiting and
  // a bare string error to AI_FAILED.
  const Case cases[] = {
      {"openai", R"(data: {"error":{"type":"server_overloaded","message":"x"}})", "AI_OVERLOADED"},
      {"openai", R"(data: {"error":{"code":429}})", "AI_RATE_LIMITED"},
      {"openai", R"(data: {"error":"boom"})", "AI_FAILED"},
      {"openai", R"(data: {"error":null,"choices":[{"delta":{"content":"ok"}}]})", ""},
      {"anthropic",
       R"(data: {"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})",
       "AI_OVERLOADED"},
      {"anthropic", R"(data: {"type":"error"})", "AI_FAILED"},
      {"anthropic", R"(data: {"type":"message_delta","delta":{"stop_reason":"refusal"}})",
       "AI_FILTERED"},
      {"anthropic",
       R"(data: {"type":"message_delta","delta":{"stop_reason":"model_context_window_exceeded"}})",
       "AI_REQUEST_TOO_LARGE"},
      {"ollama", R"({"error":"model 'x' not found, try pulling it first"})",
       "AI_MODEL_UNAVAILABLE"},
      {"ollama", R"({"error":"input exceeds the context window"})", "AI_REQUEST_TOO_LARGE"},
      {"ollama", R"({"error":"something else"})", "AI_FAILED"},
      {"ollama", R"({"error":{"message":"not a text"},"message":{"content":"ok"}})", ""},
  };
  for (const Case& c : cases) {
    AiStreamState state(row(c.provider));
    const Parsed parsed = parse_blocks(state, {c.block});
    // A missing error compares as the empty code.
    EXPECT_EQ(parsed.error ? parsed.error->code : "", c.code) << c.block;
  }
}

TEST(LocalAiAnthropicEvents, StopReasonsBecomeFinishReasons) {
  // pause_turn maps to "stop", the same as end_turn.
  const std::pair<std::string_view, std::string_view> cases[] = {{"tool_use", "tool_calls"},
                                                                 {"max_tokens", "length"},
                                                                 {"end_turn", "stop"},
                                                                 {"pause_turn", "stop"}};
  for (auto [stop, finish] : cases) {
    AiStreamState state(row("anthropic"));
    ASSERT_FALSE(
        parse_blocks(state, {"data: {\"type\":\"message_delta\",\"delta\":{\"stop_reason\":\"" +
                             std::string(stop) + "\"}}"})
            .error.has_value());
    EXPECT_EQ(state.finish_reason.value_or(""), finish);
  }
  AiStreamState untouched(row("anthropic"));
  // A null stop reason and a line with no type both leave the finish reason unset without failing.
  ASSERT_FALSE(
      parse_blocks(untouched, {R"(data: {"type":"message_delta","delta":{"stop_reason":null}})",
                               R"(data: {"no_type":1})"})
          .error.has_value());
  EXPECT_FALSE(untouched.finish_reason.has_value());
}

TEST(LocalAiAnthropicEvents, DeltasNeedAValidIndexAndAMatchingBlock) {
  AiStreamState state(row("anthropic"));
  // The first start opens block 0 as text and its "A" goes straight to the answer, then index 0
  // adds "B". Index 1 before that block exists, -1, 0.0, and thinking or JSON deltas sent to a
  // text block are all passed over. The server tool start opens block 1 as ignored, so the last
  // text delta is passed over too.
  const Parsed parsed = parse_blocks(
      state,
      {R"(data: {"type":"content_block_start","content_block":{"type":"text","text":"A"}})",
       R"(data: {"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"B"}})",
       R"(data: {"type":"content_block_delta","index":1,"delta":{"type":"text_delta","text":"x"}})",
       R"(data: {"type":"content_block_delta","index":-1,"delta":{"type":"text_delta","text":"x"}})",
       R"(data: {"type":"content_block_delta","index":0.0,"delta":{"type":"text_delta","text":"x"}})",
       R"(data: {"type":"content_block_delta","index":0,"delta":{"type":"thinking_delta","thinking":"x"}})",
       R"(data: {"type":"content_block_delta","index":0,"delta":{"type":"input_json_delta","partial_json":"x"}})",
       R"(data: {"type":"content_block_start","content_block":{"type":"server_tool_use"}})",
       R"(data: {"type":"content_block_delta","index":1,"delta":{"type":"text_delta","text":"x"}})"});
  ASSERT_FALSE(parsed.error.has_value());
  EXPECT_EQ(parsed.answer, "AB");
  ASSERT_EQ(state.blocks.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<IgnoredBlock>(state.blocks[1]));
  // An ignored block means the reasoning record is not kept.
  EXPECT_EQ(finalize_turn(state).reasoning, "");
}

TEST(LocalAiAnthropicEvents, TheHundredTwentyNinthBlockFailsTheTurn) {
  AiStreamState state(row("anthropic"));
  std::string answer;
  const std::string start =
      R"(data: {"type":"content_block_start","content_block":{"type":"redacted_thinking","data":"d"}})";
  // kMaxContentBlocks starts pass, and the one after them fails the whole turn.
  for (std::size_t i = 0; i < kMaxContentBlocks; ++i)
    ASSERT_TRUE(parse_ai_stream_line(state, start, answer).ok());
  Status failed = parse_ai_stream_line(state, start, answer);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(),
            native_error("AI_INVALID_RESPONSE", "Die KI hat ungültige Daten geliefert."));
}

TEST(LocalAiAnthropicEvents, ThinkingAndSignatureAreBounded) {
  for (std::string_view kind : {"thinking", "signature"}) {
    AiStreamState state(row("anthropic"));
    std::string answer;
    ASSERT_TRUE(parse_ai_stream_line(
                    state,
                    R"(data: {"type":"content_block_start","content_block":{"type":"thinking"}})",
                    answer)
                    .ok());
    // Two halves of the bound fill it exactly, and one more byte fails the turn, unlike
    // reasoning_content, which is dropped without error; each kind is checked in a fresh state.
    const std::string piece(kMaxReasoningBytes / 2, 'x');
    const std::string delta =
        "data: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"" +
        std::string(kind) + "_delta\",\"" + std::string(kind) + "\":\"" + piece + "\"}}";
    ASSERT_TRUE(parse_ai_stream_line(state, delta, answer).ok());
    ASSERT_TRUE(parse_ai_stream_line(state, delta, answer).ok());  // exactly at the bound
    const Status over = parse_ai_stream_line(
        state,
        "data: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"" +
            std::string(kind) + "_delta\",\"" + std::string(kind) + "\":\"y\"}}",
        answer);
    ASSERT_FALSE(over.ok()) << kind;
    EXPECT_EQ(over.error().message, "Die KI hat ungültige Daten geliefert.");
  }
}

TEST(LocalAiOllamaLines, DoneSetsTheFinishReason) {
  struct Case {
    std::initializer_list<std::string_view> lines;
    std::string_view finish;
  };
  // done_reason is copied as it stands, done without a reason gives "stop", earlier tool calls
  // make done give "tool_calls", the string "true" does not count as done, and blank lines pass
  // without error.
  const Case cases[] = {
      {{R"({"message":{"content":"x"},"done":true,"done_reason":"length"})"}, "length"},
      {{R"({"message":{"content":"x"},"done":true,"done_reason":"stop"})"}, "stop"},
      {{R"({"message":{"content":"x"},"done":true})"}, "stop"},
      {{R"({"message":{"tool_calls":[{"function":{"name":"f"}}]},"done":false})",
        R"({"done":true})"},
       "tool_calls"},
      {{R"({"message":{"content":"x"},"done":"true"})"}, ""},
      {{"   ", "\t\r"}, ""},
  };
  for (const Case& c : cases) {
    AiStreamState state(row("ollama"));
    std::string answer;
    for (std::string_view line : c.lines)
      ASSERT_TRUE(parse_ai_stream_line(state, line, answer).ok()) << line;
    EXPECT_EQ(state.finish_reason.value_or(""), c.finish);
    // done must be set exactly in the cases that expect a finish reason.
    EXPECT_EQ(state.done, !c.finish.empty());
  }
}

}  // namespace
}  // namespace tavro::local_ai
