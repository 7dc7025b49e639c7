/*
 * Tests the JSON payloads sent for a turn: streamed text, the closing "done" event with its turn
 * record, and failure or cancellation. The payloads are compared as exact strings, so member
 * order, escaping and which members are left out are all part of what is checked.
 */
#include "local_ai/local_ai_event.hpp"

#include <gtest/gtest.h>

#include "local_ai/ai_errors.hpp"
#include "local_ai_test_support.hpp"

namespace tavro::local_ai {
namespace {

using nlohmann::json;
using namespace testing;

constexpr std::string_view kId = "0b4b3a0e-5d0c-4c36-9d0e-2f3b8f0a9c11";

TEST(LocalAiEvent, PayloadsKeepTheDeclaredMemberOrder) {
  EXPECT_EQ(
      text_event_payload(kId, "Hallo \"Welt\" \xC3\xBC").value_or(""),
      R"({"requestId":"0b4b3a0e-5d0c-4c36-9d0e-2f3b8f0a9c11","kind":"text","text":"Hallo \"Welt\" )"
      "\xC3\xBC\"}");

  ToolCall with_extra = tool_call("c1", "read_source", R"({"p":1})");
  // The members of extra_content come out sorted, "a" before "z", while the outer members keep
  // their declared order. The second call has no extra_content and so lacks that member.
  with_extra.extra_content = json{{"z", 1}, {"a", 2}};
  TurnRecord record;
  record.tool_calls = {with_extra, tool_call("c2", "f", "")};
  record.reasoning = "weil";
  record.finish_reason = "tool_calls";
  EXPECT_EQ(
      done_event_payload(kId, record).value_or(""),
      R"({"requestId":"0b4b3a0e-5d0c-4c36-9d0e-2f3b8f0a9c11","kind":"done","turn":{"toolCalls":[)"
      R"({"id":"c1","type":"function","function":{"name":"read_source","arguments":"{\"p\":1}"},"extra_content":{"a":2,"z":1}},)"
      R"({"id":"c2","type":"function","function":{"name":"f","arguments":""}}],)"
      R"("reasoning":"weil","finishReason":"tool_calls"}})");

  // A stream cut after answer text ends as "length" and says it was cut.
  TurnRecord cut;
  cut.finish_reason = "length";
  cut.interrupted = true;
  EXPECT_EQ(
      done_event_payload(kId, cut).value_or(""),
      R"({"requestId":"0b4b3a0e-5d0c-4c36-9d0e-2f3b8f0a9c11","kind":"done","turn":{"toolCalls":[],)"
      R"("finishReason":"length","interrupted":true}})");

  // The boolean chooses kind "cancelled" over "error". The message and code are taken from the
  // error itself.
  EXPECT_EQ(
      failure_event_payload(kId, errors::cancelled(), true).value_or(""),
      R"({"requestId":"0b4b3a0e-5d0c-4c36-9d0e-2f3b8f0a9c11","kind":"cancelled","message":"Abgebrochen.","code":"AI_CANCELLED"})");
  EXPECT_EQ(
      failure_event_payload(kId, errors::timeout(), false).value_or(""),
      R"({"requestId":"0b4b3a0e-5d0c-4c36-9d0e-2f3b8f0a9c11","kind":"error","message":"Die KI hat zu lange nicht geantwortet.","code":"AI_TIMEOUT"})");
}

TEST(LocalAiEvent, EmptyPartsOfTheTurnAreLeftOut) {
  // Even an empty record keeps "toolCalls" as an empty array. Reasoning, finishReason and
  // interrupted are left out.
  EXPECT_EQ(
      done_event_payload(kId, TurnRecord{}).value_or(""),
      R"({"requestId":"0b4b3a0e-5d0c-4c36-9d0e-2f3b8f0a9c11","kind":"done","turn":{"toolCalls":[]}})");
}

}  // namespace
}  // namespace tavro::local_ai
