/*
 * Tests the checks on agent message lists and tool specs, model ids, the strict JSON reader, the
 * start-request argument check and which providers need a key. The table-driven tests build a
 * small valid base for each case: a system, user and assistant message with no tools, or
 * valid_arguments(). Each case applies one change and compares the resulting error code, where
 * empty means accepted. Most limits are tested in pairs, one case exactly at the limit and one
 * just past it.
 */
#include "local_ai/agent_messages.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "local_ai/agent_message_reader.hpp"
#include "local_ai/turn_arguments.hpp"
#include "local_ai_test_support.hpp"

namespace tavro::local_ai {
namespace {

using nlohmann::json;
using namespace testing;

// kInvalid is expected when a single rule is broken. kTooLarge is expected when a summed size
// limit is passed, as with total text or total image data.
constexpr std::string_view kInvalid = "AI_REQUEST_INVALID";
constexpr std::string_view kTooLarge = "AI_REQUEST_TOO_LARGE";

// An accepted status maps to the empty view, so a case whose code is "" expects acceptance and
// both sides compare as string_view.
std::string_view code_of(const Status& status) { return status.ok() ? "" : status.error().code; }

// change edits the base messages and tools in place just before validation.
struct MessageCase {
  std::string name;
  std::function<void(std::vector<AgentMessage>&, std::vector<ToolSpec>&)> change;
  std::string_view code;  // empty: accepted
};

TEST(LocalAiValidateAgentMessages, EachRuleAndItsBoundary) {
  // Sixteen base64 characters is the shortest image data the cases accept; twelve is refused.
  const std::string b64_16 = "AAAAAAAAAAAAAAAA";
  const std::vector<MessageCase> cases = {
      {"baseline", [](auto&, auto&) {}, ""},
      {"no message", [](auto& m, auto&) { m.clear(); }, kInvalid},
      {"200 messages", [](auto& m, auto&) { m.resize(200, user_message("u")); }, ""},
      {"201 messages", [](auto& m, auto&) { m.resize(201, user_message("u")); }, kInvalid},
      {"24 tools", [](auto&, auto& t) { t.resize(24, tool_spec("f")); }, ""},
      {"25 tools", [](auto&, auto& t) { t.resize(25, tool_spec("f")); }, kInvalid},
      {"unknown role",
       [](auto& m, auto&) { m.push_back(AgentMessage{.role = "developer", .content = "x"}); },
       kInvalid},
      {"empty system", [](auto& m, auto&) { m[0].content.clear(); }, kInvalid},
      {"system at 32768", [](auto& m, auto&) { m[0].content.assign(32768, 's'); }, ""},
      {"system at 32769", [](auto& m, auto&) { m[0].content.assign(32769, 's'); }, kInvalid},
      {"system with images",
       [](auto& m, auto&) { m[0].images = std::vector<ImagePart>{png_image()}; }, kInvalid},
      {"empty user", [](auto& m, auto&) { m[1].content.clear(); }, kInvalid},
      {"empty user with image",
       [](auto& m, auto&) {
         // An image does not make up for empty user text.
         m[1].content.clear();
         m[1].images = std::vector<ImagePart>{png_image()};
       },
       kInvalid},
      {"user with 4 images",
       [](auto& m, auto&) { m[1].images = std::vector<ImagePart>(4, png_image()); }, ""},
      {"user with 5 images",
       [](auto& m, auto&) { m[1].images = std::vector<ImagePart>(5, png_image()); }, kInvalid},
      {"user with empty image list", [](auto& m, auto&) { m[1].images = std::vector<ImagePart>{}; },
       kInvalid},
      {"image of 16 bytes",
       [&](auto& m, auto&) {
         // image/gif is among the accepted mime types.
         m[1].images = std::vector<ImagePart>{{"image/gif", b64_16}};
       },
       ""},
      {"image of 12 bytes",
       [](auto& m, auto&) {
         // Twelve characters is a valid base64 length but below the minimum.
         m[1].images = std::vector<ImagePart>{{"image/gif", "AAAAAAAAAAAA"}};
       },
       kInvalid},
      {"image not a multiple of 4",
       [&](auto& m, auto&) {
         // Seventeen characters is refused because base64 data length must be a multiple of 4.
         m[1].images = std::vector<ImagePart>{{"image/png", b64_16 + "A"}};
       },
       kInvalid},
      {"image with url-safe alphabet",
       [](auto& m, auto&) {
         // '-' and '_' belong to the url-safe alphabet, and only the standard alphabet passes.
         m[1].images = std::vector<ImagePart>{{"image/png", "AAAAAAAAAAAAAA-_"}};
       },
       kInvalid},
      {"image svg",
       [&](auto& m, auto&) {
         // The data is valid, so only the mime type causes the refusal.
         m[1].images = std::vector<ImagePart>{{"image/svg+xml", b64_16}};
       },
       kInvalid},
      {"image mime case",
       [&](auto& m, auto&) {
         // Mime types are compared case-sensitively.
         m[1].images = std::vector<ImagePart>{{"image/PNG", b64_16}};
       },
       kInvalid},
      {"image at 6 MiB",
       [](auto& m, auto&) {
         // 6291456 is 6 × 1048576 encoded characters, the largest single image accepted.
         m[1].images = std::vector<ImagePart>{{"image/webp", std::string(6291456, 'A')}};
       },
       ""},
      {"image over 6 MiB",
       [](auto& m, auto&) {
         // 6291460 is the next multiple of 4 above the limit, so the base64 length rule still
         // holds and only the size rule fails.
         m[1].images = std::vector<ImagePart>{{"image/webp", std::string(6291460, 'A')}};
       },
       kInvalid},
      {"images over 16 MiB in all",
       [](auto& m, auto&) {
         // Each of the three images passes alone. Together, 3 × 6291456 = 18874368 characters
         // exceed 16 MiB (16777216), which gives the too-large code rather than invalid.
         for (int i = 0; i < 3; ++i) {
           m.push_back(user_message("u"));
           m.back().images = std::vector<ImagePart>{{"image/webp", std::string(6291456, 'A')}};
         }
       },
       kTooLarge},
      {"tool without id",
       [](auto& m, auto&) { m.push_back(AgentMessage{.role = "tool", .content = "r"}); }, kInvalid},
      {"tool with bad id", [](auto& m, auto&) { m.push_back(tool_message("a/b", "r")); }, kInvalid},
      {"tool id of 96",
       [](auto& m, auto&) { m.push_back(tool_message(std::string(96, 'i'), "r")); }, ""},
      {"tool id of 97",
       [](auto& m, auto&) { m.push_back(tool_message(std::string(97, 'i'), "r")); }, kInvalid},
      {"call id on user", [](auto& m, auto&) { m[1].tool_call_id = "c1"; }, kInvalid},
      {"calls on user",
       [](auto& m, auto&) { m[1].tool_calls = std::vector<ToolCall>{tool_call("c", "f", "{}")}; },
       kInvalid},
      {"reasoning on user", [](auto& m, auto&) { m[1].reasoning_content = "r"; }, kInvalid},
      {"assistant empty call list",
       [](auto& m, auto&) { m[2].tool_calls = std::vector<ToolCall>{}; }, kInvalid},
      {"assistant 8 calls",
       [](auto& m, auto&) {
         // Eight calls are the most an assistant message may carry.
         m[2].tool_calls = std::vector<ToolCall>(8, tool_call("c", "f", "{}"));
       },
       ""},
      {"assistant 9 calls",
       [](auto& m, auto&) {
         m[2].tool_calls = std::vector<ToolCall>(9, tool_call("c", "f", "{}"));
       },
       kInvalid},
      {"call type",
       [](auto& m, auto&) {
         // The call type is compared exactly, so the capitalised form fails.
         m[2].tool_calls = std::vector<ToolCall>{{"c", "Function", {"f", "{}"}}};
       },
       kInvalid},
      {"call name with dot",
       [](auto& m, auto&) { m[2].tool_calls = std::vector<ToolCall>{tool_call("c", "a.b", "{}")}; },
       kInvalid},
      {"call name of 65",
       [](auto& m, auto&) {
         // Sixty-five characters is past the name limit.
         m[2].tool_calls = std::vector<ToolCall>{tool_call("c", std::string(65, 'n'), "{}")};
       },
       kInvalid},
      {"arguments of 65536",
       [](auto& m, auto&) {
         m[2].tool_calls = std::vector<ToolCall>{tool_call("c", "f", std::string(65536, 'a'))};
       },
       ""},
      {"arguments of 65537",
       [](auto& m, auto&) {
         m[2].tool_calls = std::vector<ToolCall>{tool_call("c", "f", std::string(65537, 'a'))};
       },
       kInvalid},
      {"extra content object",
       [](auto& m, auto&) {
         m[2].tool_calls = std::vector<ToolCall>{tool_call("c", "f", "{}")};
         // extra_content is optional, but when present it must be a JSON object.
         m[2].tool_calls->at(0).extra_content = json{{"k", "v"}};
       },
       ""},
      {"extra content not an object",
       [](auto& m, auto&) {
         m[2].tool_calls = std::vector<ToolCall>{tool_call("c", "f", "{}")};
         m[2].tool_calls->at(0).extra_content = json::array();
       },
       kInvalid},
      {"extra content too large",
       [](auto& m, auto&) {
         m[2].tool_calls = std::vector<ToolCall>{tool_call("c", "f", "{}")};
         // The value is an object, but one 65536-character string makes its serialised form too
         // large.
         m[2].tool_calls->at(0).extra_content = json{{"k", std::string(65536, 'v')}};
       },
       kInvalid},
      {"reasoning of 524288",
       [](auto& m, auto&) { m[2].reasoning_content = std::string(524288, 'r'); }, ""},
      {"reasoning of 524289",
       [](auto& m, auto&) { m[2].reasoning_content = std::string(524289, 'r'); }, kInvalid},
      {"text sum at 2 MiB",
       [](auto& m, auto&) {
         // This sizes the user text so that system, user and assistant content add up to exactly
         // 2097152 (2 MiB). Reading the base sizes keeps the case right if the base texts change.
         m[1].content.assign(2097152 - m[0].content.size() - m[2].content.size(), 'u');
       },
       ""},
      {"text sum over 2 MiB",
       [](auto& m, auto&) {
         // One character past the 2 MiB sum.
         m[1].content.assign(2097152 - m[0].content.size() - m[2].content.size() + 1, 'u');
       },
       kTooLarge},
      {"arguments count towards the text sum",
       [](auto& m, auto&) {
         // This leaves one character of room; the call's "{}" arguments add at least two more, so
         // the sum goes over.
         m[1].content.assign(2097152 - m[0].content.size() - m[2].content.size() - 1, 'u');
         m[2].tool_calls = std::vector<ToolCall>{tool_call("c", "f", "{}")};
       },
       kTooLarge},
      {"sum checked only after every message passed",
       [](auto& m, auto&) {
         // The text is far over the sum, but the unknown role "robot" makes the answer kInvalid,
         // which shows the per-message checks run before the sum.
         m[1].content.assign(3000000, 'u');
         m.push_back(AgentMessage{.role = "robot", .content = "x"});
       },
       kInvalid},
      {"tool description empty",
       [](auto&, auto& t) { t.push_back(tool_spec("f")), t[0].function.description.clear(); },
       kInvalid},
      {"tool description of 1025",
       [](auto&, auto& t) {
         // Descriptions are limited to 1024 characters or fewer, and an empty one is refused as
         // well.
         t.push_back(tool_spec("f")), t[0].function.description.assign(1025, 'd');
       },
       kInvalid},
      {"tool type", [](auto&, auto& t) { t.push_back(tool_spec("f")), t[0].type = "retrieval"; },
       kInvalid},
      {"tool name with blank", [](auto&, auto& t) { t.push_back(tool_spec("read source")); },
       kInvalid},
      {"tool parameters not an object",
       [](auto&, auto& t) {
         // Tool parameters must be a JSON object.
         t.push_back(tool_spec("f")), t[0].function.parameters = json::array();
       },
       kInvalid},
      {"tool parameters over 8192",
       [](auto&, auto& t) {
         // The 8200-character string alone pushes the serialised parameters past 8192.
         t.push_back(tool_spec("f")),
             t[0].function.parameters = json{{"d", std::string(8200, 'x')}};
       },
       kInvalid},
      {"tool parameters nested too deep",
       [](auto&, auto& t) {
         json deep = json::object();
         // Each level adds six serialised characters, so 1000 levels give about 6002 characters,
         // under 8192. The refusal therefore comes from nesting depth, not size.
         for (int i = 0; i < 1000; ++i) deep = json{{"a", std::move(deep)}};
         t.push_back(tool_spec("f"));
         t[0].function.parameters = std::move(deep);
       },
       kInvalid},
  };
  for (const MessageCase& c : cases) {
    // A fresh base for each case keeps one case's change from reaching the next.
    std::vector<AgentMessage> messages{system_message("Du bist Tavro."), user_message("Frage"),
                                       assistant_message("Antwort")};
    std::vector<ToolSpec> tools;
    c.change(messages, tools);
    // The case name is streamed so a failure shows which case broke.
    EXPECT_EQ(code_of(validate_agent_messages(messages, tools)), c.code) << c.name;
  }
}

TEST(LocalAiIsValidModelId, FixedListsAndTheGeneralForm) {
  // zai has a fixed model list, so only listed ids pass, and they are matched case-sensitively.
  const providers::AiProvider& zai = row("zai");
  EXPECT_TRUE(is_valid_model_id(zai.fixed_models, "glm-5.3"));
  EXPECT_TRUE(is_valid_model_id(zai.fixed_models, "glm-5.3-flash"));
  EXPECT_FALSE(is_valid_model_id(zai.fixed_models, "GLM-5.3"));
  EXPECT_FALSE(is_valid_model_id(zai.fixed_models, "glm-4"));

  // With an empty list, any id of the general form is accepted.
  const std::span<const std::string_view> any;
  for (std::string_view good :
       {"gpt-5.1", "o3", "models/gemini-2.5-pro", "qwen3:8b", "user@org/model+v2_x", "9b"}) {
    EXPECT_TRUE(is_valid_model_id(any, good)) << good;
  }
  // 128 characters is the longest id accepted; 255 shows 129 is refused.
  EXPECT_TRUE(is_valid_model_id(any, std::string(128, 'm')));
  // These are refused: an empty id, a leading hyphen or dot, whitespace, '#', and non-ASCII bytes.
  for (std::string_view bad : {"", "-gpt", ".x", "gpt 5", "gpt\n5", "gpt#5", "m\xC3\xA4"}) {
    EXPECT_FALSE(is_valid_model_id(any, bad)) << bad;
  }
  EXPECT_FALSE(is_valid_model_id(any, std::string(129, 'm')));
}

// ---- strict reading ----

TEST(LocalAiAgentMessageReader, ReadsObjectsAndTheArrayForm) {
  // The array mixes the object form with the positional array form. In the array form the fourth
  // slot fills tool_call_id, and a null tool_calls reads as absent.
  auto messages = read_agent_messages_text(
      R"([{"role":"user","content":"Hi","images":[{"mime":"image/png","data":"AAAA"}],"tool_calls":null},)"
      R"({"role":"assistant","tool_calls":[{"id":"c1","type":"function","function":{"name":"f","arguments":"{}"},"extra_content":{"a":1}}]},)"
      R"(["tool","done",null,"c1",null,null]])");
  ASSERT_TRUE(messages.ok()) << messages.error().message;
  ASSERT_EQ(messages->size(), 3u);
  EXPECT_EQ((*messages)[0].images->at(0).mime, "image/png");
  EXPECT_FALSE((*messages)[0].tool_calls.has_value());
  EXPECT_EQ((*messages)[1].content, "");  // content defaults to the empty text
  EXPECT_EQ((*messages)[1].tool_calls->at(0).extra_content, json::parse(R"({"a":1})"));
  EXPECT_EQ((*messages)[2].tool_call_id.value_or(""), "c1");

  auto tools = read_tool_specs_text(
      R"([{"type":"function","function":{"name":"f","description":"d","parameters":{"type":"object"}}}])");
  ASSERT_TRUE(tools.ok()) << tools.error().message;
  EXPECT_EQ(tools->at(0).function.parameters, json::parse(R"({"type":"object"})"));
}

// Every input must fail with JSON_INVALID. When a record name is given, the message must name that
// struct. The cases cover an unknown field, a duplicate key, a missing or null or wrongly typed
// field, a too-short array and a top-level object.
TEST(LocalAiAgentMessageReader, RefusesWhatIsNotExactlyTheRecord) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"([{"role":"user","content":"a","name":"x"}])", "AgentMessage"},
      {R"([{"role":"user","content":"a","content":"b"}])", ""},
      {R"([{"content":"a"}])", "AgentMessage"},
      {R"([{"role":"user","content":null}])", "AgentMessage"},
      {R"([{"role":"user","content":5}])", "AgentMessage"},
      {R"([{"role":"assistant","tool_calls":[{"id":"c","type":"function","function":{"name":"f"}}]}])",
       "FunctionCall"},
      {R"([{"role":"assistant","tool_calls":[{"id":"c","function":{"name":"f","arguments":""}}]}])",
       "ToolCall"},
      {R"([{"role":"user","content":"a","images":[{"mime":"image/png","data":"AAAA","url":"x"}]}])",
       "ImagePart"},
      {R"([["user"]])", "AgentMessage"},
      {R"({"role":"user","content":"a"})", ""},
  };
  for (auto [text, record] : cases) {
    auto messages = read_agent_messages_text(text);
    ASSERT_FALSE(messages.ok()) << text;
    EXPECT_EQ(messages.error().code, "JSON_INVALID");
    if (!record.empty()) {
      // The reader's message contains "struct " followed by the record that refused the input.
      EXPECT_NE(messages.error().message.find("struct " + std::string(record)), std::string::npos)
          << messages.error().message;
    }
  }
  auto tools =
      read_tool_specs_text(R"([{"type":"function","function":{"name":"f","description":"d"}}])");
  ASSERT_FALSE(tools.ok());
  // Missing parameters are refused by the ToolFunction record, not by ToolSpec.
  EXPECT_NE(tools.error().message.find("struct ToolFunction"), std::string::npos);
}

// ---- the checks of a start request ----

LocalAiArguments valid_arguments() {
  // This baseline passes every check. The upper-case request id shows hex digits are accepted in
  // either case.
  LocalAiArguments arguments;
  arguments.request_id = "0B4B3A0E-5D0C-4C36-9D0E-2F3B8F0A9C11";
  arguments.messages = std::vector<AgentMessage>{user_message("Hallo")};
  arguments.provider = "openai";
  arguments.model = "gpt-5.1";
  arguments.effort = "high";
  arguments.max_tokens = 4096;
  return arguments;
}

// Each case changes one field of the baseline and expects the code from the first check that
// fails.
TEST(LocalAiStartArguments, EachCheckInItsOrder) {
  struct Case {
    std::string name;
    std::function<void(LocalAiArguments&)> change;
    std::string_view code;
  };
  const std::vector<Case> cases = {
      {"valid, upper-case id", [](auto&) {}, ""},
      {"unknown provider", [](auto& a) { a.provider = "OpenAI"; }, kInvalid},
      {"32-digit id", [](auto& a) { a.request_id = "0b4b3a0e5d0c4c369d0e2f3b8f0a9c11"; }, kInvalid},
      {"braced id", [](auto& a) { a.request_id = "{0b4b3a0e-5d0c-4c36-9d0e-2f3b8f0a9c11}"; },
       kInvalid},
      {"id not hex", [](auto& a) { a.request_id = "0b4b3a0e-5d0c-4c36-9d0e-2f3b8f0a9c1g"; },
       kInvalid},
      {"model with leading hyphen", [](auto& a) { a.model = "-gpt"; }, kInvalid},
      {"model of 129", [](auto& a) { a.model.assign(129, 'm'); }, kInvalid},
      {"zai with a foreign model", [](auto& a) { a.provider.reset(), a.model = "gpt-5.1"; },
       kInvalid},
      {"zai with its model", [](auto& a) { a.provider.reset(), a.model = "glm-5.3"; }, ""},
      {"effort upper case", [](auto& a) { a.effort = "High"; }, kInvalid},
      {"effort medium", [](auto& a) { a.effort = "medium"; }, kInvalid},
      {"511 tokens", [](auto& a) { a.max_tokens = 511; }, kInvalid},
      {"512 tokens", [](auto& a) { a.max_tokens = 512; }, ""},
      {"65536 tokens", [](auto& a) { a.max_tokens = 65536; }, ""},
      {"65537 tokens", [](auto& a) { a.max_tokens = 65537; }, kInvalid},
      {"tool choice Auto", [](auto& a) { a.tool_choice = "Auto"; }, kInvalid},
      {"tool choice none", [](auto& a) { a.tool_choice = "none"; }, ""},
      {"messages and system", [](auto& a) { a.system = "S"; }, kInvalid},
      {"messages and input", [](auto& a) { a.input = "I"; }, kInvalid},
      {"neither messages nor input", [](auto& a) { a.messages.reset(), a.system = "S"; }, kInvalid},
      {"older form", [](auto& a) { a.messages.reset(), a.system = "S", a.input = "I"; }, ""},
      {"older form with empty system",
       [](auto& a) { a.messages.reset(), a.system = "", a.input = "I"; }, kInvalid},
      {"older form input of 2 MiB + 1",
       [](auto& a) { a.messages.reset(), a.system = "S", a.input = std::string(2097153, 'i'); },
       kInvalid},
      {"messages too large", [](auto& a) { a.messages->at(0).content.assign(2097153, 'u'); },
       kTooLarge},
      {"bad tool", [](auto& a) { a.tools = std::vector<ToolSpec>{tool_spec("bad name")}; },
       kInvalid},
      // The earlier check answers first.
      {"bad provider before bad id", [](auto& a) { a.provider = "x", a.request_id = "x"; },
       kInvalid},
  };
  // Each case starts again from valid_arguments(), because the check takes the arguments by value.
  for (const Case& c : cases) {
    LocalAiArguments arguments = valid_arguments();
    c.change(arguments);
    auto checked = check_local_ai_arguments(std::move(arguments));
    EXPECT_EQ(checked.ok() ? std::string_view() : checked.error().code, c.code) << c.name;
  }
}

TEST(LocalAiStartArguments, BuildsTheTurnInput) {
  // This uses the older form, system plus input, with no messages.
  LocalAiArguments arguments = valid_arguments();
  arguments.messages.reset();
  arguments.system = "Sei knapp.";
  arguments.input = "Was ist Photosynthese?";
  arguments.tools = std::vector<ToolSpec>{tool_spec("read_source")};
  arguments.effort = "max";
  auto checked = check_local_ai_arguments(std::move(arguments));
  ASSERT_TRUE(checked.ok());
  EXPECT_EQ(checked->provider->id, "openai");
  EXPECT_EQ(checked->effort, Effort::kMax);
  // No tool_choice was given, and the checked input reads that as auto.
  EXPECT_TRUE(checked->tool_choice_auto);
  // The older form becomes a system message followed by a user message.
  EXPECT_EQ(checked->messages, (std::vector<AgentMessage>{system_message("Sei knapp."),
                                                          user_message("Was ist Photosynthese?")}));
  EXPECT_EQ(checked->tools.size(), 1u);
}

TEST(LocalAiNeedsProviderKey, OnlyForRemoteProvidersOtherThanOurOwn) {
  for (const providers::AiProvider& provider : providers::provider_table()) {
    // Only these three ids run without a provider key; every other row of the table needs one.
    const bool keyless =
        provider.id == "tavro" || provider.id == "ollama" || provider.id == "lmstudio";
    EXPECT_EQ(needs_provider_key(provider), !keyless) << provider.id;
  }
}

}  // namespace
}  // namespace tavro::local_ai
