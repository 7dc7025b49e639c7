/*
 * Tests how streamed tool-call fragments are merged into slots and repaired when a turn is
 * finalised. Deltas with optional indices go through merge_tool_call_delta, tool_use blocks
 * through open_tool_use_slot and append_tool_input, and whole calls through
 * add_complete_tool_call. Each of these fills a vector of ToolCallSlot, and finalize_turn on an
 * AiStreamState turns the slots into ToolCall values. The cases pin the slot limit, the byte
 * bounds on names, arguments and ids, name sanitising, generated ids and when extra_content is
 * kept.
 */
#include "local_ai/tool_calls.hpp"

#include <gtest/gtest.h>

#include "local_ai/tool_names.hpp"
#include "local_ai/turn_record.hpp"
#include "local_ai_test_support.hpp"

namespace tavro::local_ai {
namespace {

using nlohmann::json;
using namespace testing;

// Merges OpenAI-compatible delta elements and gives the repaired calls.
std::vector<ToolCall> merged_calls(std::string_view provider,
                                   std::initializer_list<std::string_view> deltas) {
  // row(provider) picks the provider whose extra_content flag is passed to every merge below.
  AiStreamState state(row(provider));
  for (std::string_view delta : deltas) {
    EXPECT_TRUE(
        merge_tool_call_delta(state.slots, json::parse(delta), state.provider->extra_content).ok())
        << delta;
  }
  return finalize_turn(state).tool_calls;
}

// Fragments with the same index append: name pieces "read_" and "source" give read_source, and
// arguments "" then {"p" then :1} give {"p":1}.
TEST(LocalAiToolCallDeltas, FragmentsWithIndexJoinIntoOneCall) {
  EXPECT_EQ(merged_calls("openai",
                         {R"({"index":0,"id":"call_a","function":{"name":"read_","arguments":""}})",
                          R"({"index":0,"function":{"name":"source","arguments":"{\"p\""}})",
                          R"({"index":0,"function":{"arguments":":1}"}})"}),
            std::vector<ToolCall>{tool_call("call_a", "read_source", R"({"p":1})")});
}

// Without an index a delta continues the last slot unless it brings an id, which opens a new slot.
// A non-numeric index counts as missing, so "!" lands on call b and gives "[]!".
TEST(LocalAiToolCallDeltas, WithoutIndexAnIdOpensTheNextSlot) {
  EXPECT_EQ(merged_calls("openai", {R"({"id":"a","function":{"name":"f","arguments":"{"}})",
                                    R"({"function":{"arguments":"}"}})",
                                    R"({"id":"b","function":{"name":"g","arguments":"[]"}})",
                                    R"({"index":"zero","function":{"arguments":"!"}})"}),
            (std::vector<ToolCall>{tool_call("a", "f", "{}"), tool_call("b", "g", "[]!")}));
}

// Index 3 on an empty list first creates slots 0 to 2. finalize_turn names them unknown_tool with
// empty arguments and ids of c plus the slot index padded to eight digits.
TEST(LocalAiToolCallDeltas, GapsAreFilledWithRepairedEmptyCalls) {
  EXPECT_EQ(
      merged_calls("openai", {R"({"index":3,"id":"d","function":{"name":"f","arguments":"{}"}})"}),
      (std::vector<ToolCall>{
          tool_call("c00000000", "unknown_tool", ""), tool_call("c00000001", "unknown_tool", ""),
          tool_call("c00000002", "unknown_tool", ""), tool_call("d", "f", "{}")}));
}

TEST(LocalAiToolCallDeltas, OnlyEightCallsAreKept) {
  AiStreamState state(row("openai"));
  // Nine id-carrying deltas without an index try to open nine slots; the ninth is dropped without
  // an error.
  for (int i = 0; i < 9; ++i) {
    ASSERT_TRUE(
        merge_tool_call_delta(state.slots, json{{"id", "id" + std::to_string(i)}}, false).ok());
  }
  // Index 8 and index 2^31 lie past the eight slots and are dropped with ok status, so the last
  // call is still id7.
  ASSERT_TRUE(merge_tool_call_delta(state.slots, json{{"index", 8}, {"id", "x"}}, false).ok());
  ASSERT_TRUE(
      merge_tool_call_delta(state.slots, json{{"index", 1u << 31}, {"id", "x"}}, false).ok());
  const std::vector<ToolCall> calls = finalize_turn(state).tool_calls;
  ASSERT_EQ(calls.size(), kMaxToolCallSlots);
  EXPECT_EQ(calls.back().id, "id7");
}

TEST(LocalAiToolCallDeltas, BoundsFailTheTurn) {
  // Bounds are 256 bytes for a name and 65536 for arguments. One byte over either fails the merge
  // with AI_INVALID_RESPONSE, and exactly the limit passes.
  const json long_name = {{"index", 0}, {"function", {{"name", std::string(257, 'n')}}}};
  const json long_arguments = {{"index", 0},
                               {"function", {{"arguments", std::string(65537, 'a')}}}};
  for (const json& delta : {long_name, long_arguments}) {
    std::vector<ToolCallSlot> slots;
    const Status status = merge_tool_call_delta(slots, delta, false);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(),
              native_error("AI_INVALID_RESPONSE",
                           "Die KI hat einen ungültigen Werkzeugaufruf geliefert."));
  }
  std::vector<ToolCallSlot> slots;
  EXPECT_TRUE(
      merge_tool_call_delta(
          slots,
          {{"index", 0},
           {"function", {{"name", std::string(256, 'n')}, {"arguments", std::string(65536, 'a')}}}},
          false)
          .ok());
}

// A later id on the same slot replaces the earlier one rather than appending, and 100 characters
// are cut to 96.
TEST(LocalAiToolCallDeltas, IdsAreReplacedAndCut) {
  const std::string long_id(100, 'i');
  AiStreamState state(row("openai"));
  ASSERT_TRUE(merge_tool_call_delta(state.slots, json{{"index", 0}, {"id", "first"}}, false).ok());
  ASSERT_TRUE(merge_tool_call_delta(state.slots, json{{"index", 0}, {"id", long_id}}, false).ok());
  EXPECT_EQ(state.slots[0].id, std::string(96, 'i'));
}

// extra_content is kept only when the provider flag is set and the value is an object; the array
// in the third case is dropped.
TEST(LocalAiToolCallDeltas, ExtraContentOnlyForFlaggedProvidersAndBounded) {
  const std::string_view with_extra =
      R"({"index":0,"id":"c","function":{"name":"f"},"extra_content":{"google":{"thought_signature":"s"}}})";
  ASSERT_EQ(merged_calls("gemini", {with_extra}).at(0).extra_content,
            json::parse(R"({"google":{"thought_signature":"s"}})"));
  EXPECT_FALSE(merged_calls("openai", {with_extra}).at(0).extra_content.has_value());
  EXPECT_FALSE(merged_calls("gemini", {R"({"index":0,"id":"c","extra_content":[1]})"})
                   .at(0)
                   .extra_content.has_value());

  AiStreamState state(row("gemini"));
  ASSERT_TRUE(merge_tool_call_delta(state.slots, json::parse(with_extra), true).ok());
  // Once an object is stored, a later one of over 65536 bytes is ignored, the merge still
  // succeeds, and the first value stays.
  const json oversized = {{"index", 0}, {"extra_content", {{"blob", std::string(65536, 'x')}}}};
  ASSERT_TRUE(merge_tool_call_delta(state.slots, oversized, true).ok());
  EXPECT_EQ(state.slots[0].extra_content, json::parse(R"({"google":{"thought_signature":"s"}})"));
}

TEST(LocalAiToolNames, SanitizingAndRepair) {
  // Surrounding spaces are trimmed and a leading "functions." is stripped. Other disallowed
  // characters, inner spaces included, become "_", and a two-byte UTF-8 sequence becomes a single
  // "_". An empty result becomes unknown_tool, while plain "functions" without a dot is kept.
  const std::pair<std::string_view, std::string_view> names[] = {
      {"functions.read_source", "read_source"},
      {"  functions.read source  ", "read_source"},
      {"functions.", "unknown_tool"},
      {"functions", "functions"},
      {"   ", "unknown_tool"},
      {"", "unknown_tool"},
      {"l\xC3\xB6schen", "l_schen"},
      {"a.b:c/d", "a_b_c_d"},
  };
  for (auto [raw, clean] : names) EXPECT_EQ(sanitize_tool_name(raw), clean) << raw;
  // Longer names are cut to 64 characters.
  EXPECT_EQ(sanitize_tool_name(std::string(70, 'x')), std::string(64, 'x'));

  AiStreamState state(row("openai"));
  // Each delta with an id key opens a slot, the empty id included. Ids with "/" or a space, or
  // empty ones, are replaced by c plus their slot index, so only good-id:1.x survives.
  for (std::string_view id : {"good-id:1.x", "bad/id", "", "sp ace"}) {
    ASSERT_TRUE(
        merge_tool_call_delta(state.slots, json{{"id", id}, {"function", {{"name", "f"}}}}, false)
            .ok());
  }
  std::vector<std::string> ids;
  for (const ToolCall& call : finalize_turn(state).tool_calls) ids.push_back(call.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"good-id:1.x", "c00000001", "c00000002", "c00000003"}));
}

TEST(LocalAiAnthropicToolUse, SlotsOpenFromBlocksAndTakeInputFragments) {
  std::vector<ToolCallSlot> slots;
  // A tool_use block opens a slot and returns its index. An empty input object leaves the
  // arguments empty so streamed input fragments can be appended.
  auto opened = open_tool_use_slot(
      slots, json::parse(R"({"type":"tool_use","id":"t1","name":"functions.search","input":{}})"));
  ASSERT_TRUE(opened.ok());
  ASSERT_EQ(opened->value_or(99), 0u);
  EXPECT_EQ(slots[0].name, "search");
  EXPECT_EQ(slots[0].arguments, "");
  ASSERT_TRUE(append_tool_input(slots[0], R"({"q":)").ok());
  ASSERT_TRUE(append_tool_input(slots[0], "2}").ok());
  EXPECT_EQ(slots[0].arguments, R"({"q":2})");
  // 65536 more bytes on top of the 7 already there exceed the arguments bound.
  EXPECT_FALSE(append_tool_input(slots[0], std::string(65536, ' ')).ok());

  auto with_input =
      open_tool_use_slot(slots, json::parse(R"({"id":"t2","name":"f","input":{"b":1,"a":2}})"));
  ASSERT_TRUE(with_input.ok());
  EXPECT_EQ(slots[1].arguments, R"({"a":2,"b":1})");

  while (slots.size() < kMaxToolCallSlots) slots.emplace_back();
  // With every slot taken, the open still succeeds but its result holds no index.
  auto full = open_tool_use_slot(slots, json::parse(R"({"id":"t9","name":"f"})"));
  ASSERT_TRUE(full.ok());
  EXPECT_FALSE(full->has_value());
}

TEST(LocalAiOllamaToolCalls, WholeCallsWithArgumentsAsTextOrObject) {
  struct Case {
    std::string_view element;
    ToolCall expected;
  };
  // An object argument is serialised with sorted keys, a string is taken as it is, and any other
  // type becomes {}. A missing id or one with a space gets c00000000, and a missing name becomes
  // unknown_tool.
  const Case cases[] = {
      {R"({"function":{"name":"f","arguments":{"b":[1],"a":"x"}}})",
       tool_call("c00000000", "f", R"({"a":"x","b":[1]})")},
      {R"({"id":"call-1","function":{"name":"f","arguments":"{\"raw\":true}"}})",
       tool_call("call-1", "f", R"({"raw":true})")},
      {R"({"id":"bad id","function":{"name":"f","arguments":7}})",
       tool_call("c00000000", "f", "{}")},
      {R"({"function":{}})", tool_call("c00000000", "unknown_tool", "{}")},
  };
  for (const Case& c : cases) {
    AiStreamState state(row("ollama"));
    ASSERT_TRUE(add_complete_tool_call(state.slots, json::parse(c.element)).ok());
    EXPECT_EQ(finalize_turn(state).tool_calls, std::vector<ToolCall>{c.expected}) << c.element;
  }

  std::vector<ToolCallSlot> slots;
  // A whole call whose arguments exceed 65536 bytes is refused.
  EXPECT_FALSE(
      add_complete_tool_call(slots, json{{"function", {{"arguments", std::string(65537, 'a')}}}})
          .ok());
  // Nine whole calls leave exactly kMaxToolCallSlots slots; the ninth is dropped with ok status.
  for (int i = 0; i < 9; ++i)
    ASSERT_TRUE(add_complete_tool_call(slots, json::parse(R"({"function":{"name":"f"}})")).ok());
  EXPECT_EQ(slots.size(), kMaxToolCallSlots);
}

}  // namespace
}  // namespace tavro::local_ai
