/*
 * Tests TurnStream, which takes a provider's streamed reply body in chunks through on_chunk, hands
 * text back in batches, and on finish yields the last held-back text plus a TurnRecord of tool
 * calls, reasoning and finish reason. run_chunks plays what a page would see of one turn, and
 * expect_same_at_every_cut checks that where the body is split never changes the result. Further
 * tests cover the openai, anthropic and ollama dialects, size limits, broken blocks, empty turns,
 * read failures that cut a turn short, and the size-and-time batching rule, whose clock starts at
 * construction or at on_head.
 */
#include "local_ai/turn_stream.hpp"

#include <gtest/gtest.h>

#include "local_ai_test_support.hpp"

namespace tavro::local_ai {
namespace {

using namespace testing;
using Clock = TurnStream::Clock;

// What a page would see of one turn: the text of all text events and the closing outcome.
struct Outcome {
  // Joined from every batch, and only after finish succeeds, so it stays empty whenever error is
  // set.
  std::string text;
  // Each batch in the order it was handed out, including the last_text from finish.
  std::vector<std::string> batches;
  std::optional<TurnRecord> record;
  // Set by the first failing on_chunk or by a failing finish; record then stays empty.
  std::optional<NativeError> error;
};

// Every chunk is fed at the construction time point, so no time passes and a batch can only come
// due by its size until finish flushes the rest.
Outcome run_chunks(std::string_view provider, const std::vector<std::string_view>& chunks) {
  const Clock::time_point start{};
  TurnStream stream(row(provider), start);
  Outcome outcome;
  for (std::string_view chunk : chunks) {
    // The result is either an error or an optional batch that is due now.
    auto due = stream.on_chunk(chunk, start);
    if (!due) {
      outcome.error = due.error();
      return outcome;
    }
    if (*due) outcome.batches.push_back(**due);
    // Stops feeding once the stream reports done; blocks that follow the end signal inside the
    // same chunk are still read, as BlocksAfterTheEndSignalInTheSameChunkStillCount shows.
    if (stream.done()) break;
  }
  // finish is still called after done, since it flushes the held-back text and closes the record.
  auto end = stream.finish();
  if (!end) {
    outcome.error = end.error();
    return outcome;
  }
  if (end->last_text) outcome.batches.push_back(*end->last_text);
  outcome.record = end->record;
  for (const std::string& batch : outcome.batches) outcome.text += batch;
  return outcome;
}

// The same reply cut in two at every byte position, and sent one byte at a time, must give the
// same answer and record as the whole reply in one chunk.
void expect_same_at_every_cut(std::string_view provider, std::string_view reply,
                              std::string_view answer, const TurnRecord& record) {
  // The whole reply in one chunk is the reference the split runs are compared against.
  const Outcome whole = run_chunks(provider, {reply});
  ASSERT_FALSE(whole.error.has_value()) << whole.error->message;
  EXPECT_EQ(whole.text, answer);
  EXPECT_EQ(whole.record, record);

  // cut runs up to size inclusive, so the first and last splits pass an empty chunk, which must be
  // harmless; a 3-byte reply "abc" gives {"", "abc"}, {"a", "bc"}, {"ab", "c"}, {"abc", ""}.
  for (std::size_t cut = 0; cut <= reply.size(); ++cut) {
    const Outcome split = run_chunks(provider, {reply.substr(0, cut), reply.substr(cut)});
    ASSERT_FALSE(split.error.has_value()) << "cut at " << cut << ": " << split.error->message;
    EXPECT_EQ(split.text, answer) << "cut at " << cut;
    EXPECT_EQ(split.record, record) << "cut at " << cut;
  }

  std::vector<std::string_view> bytes;
  // One-byte views into reply, which outlives them through the run.
  for (std::size_t i = 0; i < reply.size(); ++i) bytes.push_back(reply.substr(i, 1));
  const Outcome trickle = run_chunks(provider, bytes);
  ASSERT_FALSE(trickle.error.has_value()) << trickle.error->message;
  EXPECT_EQ(trickle.text, answer);
  EXPECT_EQ(trickle.record, record);
  // No batch may be empty, even when every chunk carries only one byte.
  for (const std::string& batch : trickle.batches) EXPECT_FALSE(batch.empty());
}

// Mixes a comment line, CRLF and LF block ends, event and id fields, a role-only first delta, a
// tool call whose arguments arrive in two blocks, a usage block with empty choices, and a final
// data field with no space and no closing blank line.
constexpr std::string_view kOpenAiReply =
    ": keep-alive\n\n"
    "data: {\"choices\":[{\"delta\":{\"role\":\"assistant\",\"content\":\"Hal\"}}]}\r\n\r\n"
    "event: chunk\nid: 7\ndata: {\"choices\":[{\"delta\":{\"content\":\"lo W\xC3\xA9lt\"}}]}\n\n"
    "data: {\"choices\":[{\"delta\":{\"tool_calls\":[{\"index\":0,\"id\":\"call_1\","
    "\"function\":{\"name\":\"read_source\",\"arguments\":\"{\\\"pa\"}}]}}]}\r\n\r\n"
    "data: {\"choices\":[{\"delta\":{\"tool_calls\":[{\"index\":0,\"function\":"
    "{\"arguments\":\"th\\\":1}\"}}]}}]}\n\n"
    "data: {\"choices\":[{\"delta\":{},\"finish_reason\":\"tool_calls\"}]}\n\n"
    "data: {\"choices\":[],\"usage\":{\"total_tokens\":9}}\r\n\r\n"
    "data:[DONE]";

TEST(LocalAiTurnStream, OpenAiReplyGivesTheSameAnswerAtEveryCut) {
  TurnRecord record;
  // The two argument fragments are joined under index 0 into one string; the id comes only from
  // the first fragment.
  record.tool_calls = {tool_call("call_1", "read_source", R"({"path":1})")};
  record.finish_reason = "tool_calls";
  // Only content deltas count as answer text.
  expect_same_at_every_cut("openai", kOpenAiReply, "Hallo W\xC3\xA9lt", record);
}

// Has a thinking block with a separate signature delta, a text block, a tool_use block whose input
// arrives as partial_json pieces, a ping event, and data lines with and without an event line.
constexpr std::string_view kAnthropicReply =
    "event: message_start\ndata: {\"type\":\"message_start\",\"message\":{\"id\":\"m\"}}\n\n"
    "event: content_block_start\ndata: {\"type\":\"content_block_start\",\"index\":0,"
    "\"content_block\":{\"type\":\"thinking\",\"thinking\":\"\",\"signature\":\"\"}}\n\n"
    "event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"index\":0,"
    "\"delta\":{\"type\":\"thinking_delta\",\"thinking\":\"Let me think\"}}\n\n"
    "data: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"signature_delta\","
    "\"signature\":\"c2ln\"}}\r\n\r\n"
    "data: {\"type\":\"content_block_stop\",\"index\":0}\n\n"
    "data: {\"type\":\"content_block_start\",\"index\":1,\"content_block\":{\"type\":\"text\","
    "\"text\":\"\"}}\n\n"
    "data: {\"type\":\"content_block_delta\",\"index\":1,\"delta\":{\"type\":\"text_delta\","
    "\"text\":\"Ich schaue nach.\"}}\n\n"
    "data: {\"type\":\"content_block_start\",\"index\":2,\"content_block\":{\"type\":\"tool_use\","
    "\"id\":\"toolu_1\",\"name\":\"read_source\",\"input\":{}}}\n\n"
    "data: {\"type\":\"content_block_delta\",\"index\":2,\"delta\":{\"type\":\"input_json_delta\","
    "\"partial_json\":\"{\\\"path\\\":\"}}\n\n"
    "data: {\"type\":\"content_block_delta\",\"index\":2,\"delta\":{\"type\":\"input_json_delta\","
    "\"partial_json\":\"\\\"a.pdf\\\"}\"}}\n\n"
    "event: ping\ndata: {\"type\":\"ping\"}\n\n"
    "data: {\"type\":\"message_delta\",\"delta\":{\"stop_reason\":\"tool_use\"}}\n\n"
    "data: {\"type\":\"message_stop\"}";

TEST(LocalAiTurnStream, AnthropicReplyGivesTheSameAnswerAndReasoningRecordAtEveryCut) {
  TurnRecord record;
  record.tool_calls = {tool_call("toolu_1", "read_source", R"({"path":"a.pdf"})")};
  // Reasoning holds every content block as a JSON object with its keys in sorted order, including
  // the thinking block with its signature and the tool_use input parsed back into an object.
  record.reasoning =
      R"([{"signature":"c2ln","thinking":"Let me think","type":"thinking"},)"
      R"({"text":"Ich schaue nach.","type":"text"},)"
      R"({"id":"toolu_1","input":{"path":"a.pdf"},"name":"read_source","type":"tool_use"}])";
  // The tool_use stop reason is recorded as tool_calls, the same name the openai case gives.
  record.finish_reason = "tool_calls";
  // Only the text block is answer text; the thinking block goes to reasoning alone.
  expect_same_at_every_cut("anthropic", kAnthropicReply, "Ich schaue nach.", record);
}

// The closing think tag is split across two lines, one line ends in CRLF followed by a blank line,
// and the tool call has no id and carries its arguments as an object.
constexpr std::string_view kOllamaReply =
    "{\"message\":{\"role\":\"assistant\",\"content\":\"<think>\"},\"done\":false}\n"
    "{\"message\":{\"content\":\"hmm\"},\"done\":false}\n"
    "{\"message\":{\"content\":\"</thi\"},\"done\":false}\n"
    "{\"message\":{\"content\":\"nk>Antwort <th\"},\"done\":false}\r\n"
    "\n"
    "{\"message\":{\"content\":\"\",\"tool_calls\":[{\"function\":{\"name\":\"read_source\","
    "\"arguments\":{\"path\":\"x\"}}}]},\"done\":false}\n"
    "{\"done\":true,\"done_reason\":\"stop\"}";

TEST(LocalAiTurnStream, OllamaReplyDropsThinkingAtEveryCut) {
  TurnRecord record;
  // The reply gives the call no id, so the stream assigns c00000000 to the first call, and the
  // argument object is written back as a JSON string.
  record.tool_calls = {tool_call("c00000000", "read_source", R"({"path":"x"})")};
  // Although done_reason is stop, the turn with a tool call finishes as tool_calls.
  record.finish_reason = "tool_calls";
  // A "<th" at the very end is no tag after all: it is answer text.
  expect_same_at_every_cut("ollama", kOllamaReply, "Antwort <th", record);
}

// A [DONE] marker does not drop complete blocks that come after it in the same chunk.
TEST(LocalAiTurnStream, BlocksAfterTheEndSignalInTheSameChunkStillCount) {
  const Outcome outcome = run_chunks(
      "openai", {"data: [DONE]\n\ndata: {\"choices\":[{\"delta\":{\"content\":\"late\"}}]}\n\n"});
  EXPECT_EQ(outcome.text, "late");
}

TEST(LocalAiTurnStream, ReplyLimits) {
  // Each block carries 200000 bytes of text and stays under kMaxBlockBuffer; only the three
  // together exceed the answer limit.
  const std::string big_text(200000, 'a');
  const std::string block =
      "data: {\"choices\":[{\"delta\":{\"content\":\"" + big_text + "\"}}]}\n\n";

  struct Case {
    std::string name;
    std::vector<std::string> chunks;
    std::string_view message;
  };
  // "data: " plus kMaxBlockBuffer - 6 bytes fills the block buffer exactly, so the one extra "y"
  // tips it over; each body chunk is 1 + (kMaxBlockBuffer - 3) + 2 = kMaxBlockBuffer bytes of
  // comment, never too large alone.
  const std::vector<Case> cases = {
      // A block that never ends may not grow past 1 MiB.
      {"open block",
       {"data: " + std::string(kMaxBlockBuffer - 6, 'x'), "y"},
       "Ein Ereignis der KI ist zu groß."},
      // The answer text of the whole turn is bounded.
      {"answer", {block, block, block}, "Die Antwort der KI überschreitet die zulässige Länge."},
      // So is the whole reply body, comments included.
      {"body", std::vector<std::string>(17, ":" + std::string(kMaxBlockBuffer - 3, ' ') + "\n\n"),
       "Die Antwort der KI ist zu groß."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The views point into c.chunks, which lives for the whole loop body.
    std::vector<std::string_view> views(c.chunks.begin(), c.chunks.end());
    const Outcome outcome = run_chunks("openai", views);
    ASSERT_TRUE(outcome.error.has_value());
    EXPECT_EQ(outcome.error->code, "AI_TOO_LARGE");
    EXPECT_EQ(outcome.error->message, c.message);
  }

  // An open block of exactly 1 MiB is still taken (and read as the final block).
  const Outcome at_bound = run_chunks("openai", {"data: " + std::string(kMaxBlockBuffer - 6, 'x')});
  ASSERT_TRUE(at_bound.error.has_value());
  EXPECT_EQ(at_bound.error->code, "AI_INVALID_RESPONSE");  // read at the end, and not JSON
}

TEST(LocalAiTurnStream, BrokenBlocksFailTheTurn) {
  struct Case {
    std::string_view provider;
    std::string chunk;
  };
  // Cases: text that is not JSON, a string with bytes that are not valid UTF-8, a lone non-ASCII
  // byte, an ollama line cut short by its newline, arrays nested 300 deep, and a broken block
  // after message_stop within the same chunk.
  const Case cases[] = {
      {"openai", "data: {not json}\n\n"},
      {"openai", "data: {\"choices\":[{\"delta\":{\"content\":\"\xFF\"}}]}\n\n"},
      {"openai", "data: \xC3\n\n"},
      {"ollama", "{\"message\":\n"},
      {"openai", "data: " + std::string(300, '[') + std::string(300, ']') + "\n\n"},
      {"anthropic", "data: {\"type\":\"message_stop\"}\n\ndata: {\"type\":\n\n"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = run_chunks(c.provider, {c.chunk});
    ASSERT_TRUE(outcome.error.has_value()) << c.chunk;
    EXPECT_EQ(*outcome.error,
              native_error("AI_INVALID_RESPONSE", "Die KI hat ungültige Daten geliefert."));
  }
}

TEST(LocalAiTurnStream, EndsEmptyWithoutAnswerOrToolCalls) {
  // Three ways to end with nothing to show: only the end marker, an empty body, and reasoning
  // without any content.
  for (std::string_view reply :
       {std::string_view("data: [DONE]\n\n"), std::string_view(""),
        std::string_view(
            "data: {\"choices\":[{\"delta\":{\"reasoning_content\":\"only thoughts\"}}]}\n\n")}) {
    // For zai, reasoning_content is taken as reasoning, not as answer text.
    const Outcome outcome = run_chunks("zai", {reply});
    ASSERT_TRUE(outcome.error.has_value()) << reply;
    EXPECT_EQ(
        *outcome.error,
        native_error("AI_EMPTY", "Die KI hat keine Antwort geliefert. Versuch es noch einmal."));
  }
}

TEST(LocalAiTurnStream, ReadFailureAfterTextFinishesAsCutShort) {
  TurnStream stream(row("zai"), Clock::time_point{});
  ASSERT_TRUE(
      stream
          .on_chunk(
              "data: {\"choices\":[{\"delta\":{\"reasoning_content\":\"why\",\"content\":\"Teil\","
              "\"tool_calls\":[{\"id\":\"c\",\"function\":{\"name\":\"f\"}}]}}]}\n\n",
              Clock::time_point{})
          .ok());
  // Once answer text has arrived, a read failure returns no error and the turn is kept as cut
  // short.
  EXPECT_FALSE(stream.on_read_failure(TransportFailure::kOther).has_value());
  auto end = stream.finish();
  ASSERT_TRUE(end.ok());
  EXPECT_EQ(end->last_text.value_or(""), "Teil");
  // A started tool call is dropped from a cut-short turn, while reasoning and text are kept.
  EXPECT_TRUE(end->record.tool_calls.empty());
  EXPECT_EQ(end->record.reasoning, "why");
  // finish_reason length marks the turn as cut short.
  EXPECT_EQ(end->record.finish_reason.value_or(""), "length");
}

TEST(LocalAiTurnStream, ConnectionLostInsideAnEventKeepsTheTextOfEveryDialect) {
  struct Case {
    const char* provider;
    std::string whole;  // complete events carrying "Hallo "
    std::string cut;    // an event broken off in the middle
  };
  const Case cases[] = {
      {"openai", "data: {\"choices\":[{\"delta\":{\"content\":\"Hallo \"}}]}\n\n",
       "data: {\"choices\":[{\"delta\":{\"con"},
      {"anthropic",
       "event: content_block_start\ndata: {\"type\":\"content_block_start\",\"index\":0,"
       "\"content_block\":{\"type\":\"text\",\"text\":\"\"}}\n\n"
       "event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"index\":0,"
       "\"delta\":{\"type\":\"text_delta\",\"text\":\"Hallo \"}}\n\n",
       "event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"ind"},
      {"ollama", "{\"message\":{\"role\":\"assistant\",\"content\":\"Hallo \"},\"done\":false}\n",
       "{\"message\":{\"role\":\"assis"},
  };
  for (const auto& c : cases) {
    TurnStream stream(row(c.provider), Clock::time_point{});
    // The text is still held back by the batch clock when the connection breaks.
    auto due = stream.on_chunk(c.whole + c.cut, Clock::time_point{});
    ASSERT_TRUE(due.ok()) << c.provider;
    EXPECT_FALSE(due->has_value()) << c.provider;
    EXPECT_FALSE(stream.on_read_failure(TransportFailure::kOther).has_value()) << c.provider;
    auto end = stream.finish();
    ASSERT_TRUE(end.ok()) << c.provider << ": " << end.error().message;
    // The complete events before the break still count in every dialect; the broken event is
    // dropped rather than failing the turn.
    EXPECT_EQ(end->last_text.value_or(""), "Hallo ") << c.provider;
    EXPECT_TRUE(end->record.tool_calls.empty()) << c.provider;
    EXPECT_EQ(end->record.finish_reason.value_or(""), "length") << c.provider;
  }
}

// Before any answer text a read failure becomes the turn's error: a timeout maps to AI_TIMEOUT,
// any other failure to AI_INTERRUPTED; a comment-only chunk counts as no text.
TEST(LocalAiTurnStream, ReadFailureBeforeTextEndsTheTurn) {
  for (auto [failure, code] : {std::pair{TransportFailure::kTimeout, "AI_TIMEOUT"},
                               std::pair{TransportFailure::kOther, "AI_INTERRUPTED"}}) {
    TurnStream stream(row("openai"), Clock::time_point{});
    ASSERT_TRUE(stream.on_chunk(": ping\n\n", Clock::time_point{}).ok());
    const std::optional<NativeError> error = stream.on_read_failure(failure);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code, code);
  }
}

TEST(LocalAiTurnStream, AnthropicTurnCutShortKeepsNoReasoning) {
  TurnStream stream(row("anthropic"), Clock::time_point{});
  // The head ends just before the ping, so the tool input is complete but message_delta and
  // message_stop never arrive.
  const std::string_view head = kAnthropicReply.substr(0, kAnthropicReply.find("event: ping"));
  ASSERT_TRUE(stream.on_chunk(head, Clock::time_point{}).ok());
  EXPECT_FALSE(stream.on_read_failure(TransportFailure::kOther).has_value());
  auto end = stream.finish();
  ASSERT_TRUE(end.ok());
  EXPECT_TRUE(end->record.tool_calls.empty());
  // Reasoning is empty here although the thinking block was complete, unlike the zai case where
  // reasoning survives the cut.
  EXPECT_EQ(end->record.reasoning, "");
  EXPECT_EQ(end->record.finish_reason.value_or(""), "length");
}

TEST(LocalAiTurnStream, BatchesTextBySizeAndTime) {
  using std::chrono::milliseconds;
  const Clock::time_point t0{};
  TurnStream stream(row("openai"), t0);
  auto piece = [](std::string_view text) {
    return "data: {\"choices\":[{\"delta\":{\"content\":\"" + std::string(text) + "\"}}]}\n\n";
  };
  // Small pieces within 120 ms are held back.
  EXPECT_FALSE(stream.on_chunk(piece("a"), t0 + milliseconds(10)).value().has_value());
  EXPECT_FALSE(stream.on_chunk(piece("b"), t0 + milliseconds(119)).value().has_value());
  // At 120 ms since the last batch they go out together.
  EXPECT_EQ(stream.on_chunk(piece("c"), t0 + milliseconds(120)).value().value_or(""), "abc");
  // A batch of more than 159 bytes goes out at once.
  EXPECT_FALSE(
      stream.on_chunk(piece(std::string(159, 'x')), t0 + milliseconds(121)).value().has_value());
  // The 159 bytes were held back; with "y" the batch reaches 160 bytes and goes out only 1 ms
  // after the last batch, so size alone made it due.
  EXPECT_EQ(stream.on_chunk(piece("y"), t0 + milliseconds(122)).value().value_or("").size(), 160u);
  // A chunk without text sends nothing, however late.
  EXPECT_FALSE(stream.on_chunk(": ping\n\n", t0 + milliseconds(5000)).value().has_value());
  // "z" goes out at once because more than 120 ms have passed since the last batch at 122 ms; the
  // wait is measured from the last batch, not from the last chunk.
  EXPECT_EQ(stream.on_chunk(piece("z"), t0 + milliseconds(5001)).value().value_or(""), "z");
  // Nothing is held back, so finish has no last_text.
  EXPECT_FALSE(stream.finish().value().last_text.has_value());
}

TEST(LocalAiTurnStream, BatchClockStartsAtTheReplyHead) {
  using std::chrono::milliseconds;
  const Clock::time_point sent{};
  TurnStream stream(row("openai"), sent);
  // The provider takes two seconds to answer; its first small pieces are still one batch.
  stream.on_head(sent + milliseconds(2000));
  const std::string piece = "data: {\"choices\":[{\"delta\":{\"content\":\"a\"}}]}\n\n";
  EXPECT_FALSE(stream.on_chunk(piece, sent + milliseconds(2010)).value().has_value());
  EXPECT_FALSE(stream.on_chunk(piece, sent + milliseconds(2119)).value().has_value());
  // 2120 ms is 120 ms after the head at 2000 ms, so the three pieces go out together.
  EXPECT_EQ(stream.on_chunk(piece, sent + milliseconds(2120)).value().value_or(""), "aaa");
}

}  // namespace
}  // namespace tavro::local_ai
