/*
 * Tests how a page message becomes a command with either JSON args or base64 bytes, and the
 * plain-text errors returned for any other input. Those errors cover zero bytes, repeated keys and
 * nesting deeper than kMaxMessageDepth. The file also checks the reply envelope and which large
 * successful strings skip it. It shows how dispatch hands a request, together with its sender, to
 * the sink or answers the request itself. It ends with how the bridge script embeds its settings.
 */
#include "platform/page_channel.hpp"

#include "platform/bulk_transfers.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tavro::platform {
namespace {

using ::testing::HasSubstr;

// A message carries cmd and exactly one of args or bytes: args stays JSON, and bytes is
// base64-decoded into a byte vector.
TEST(PageChannel, DecodesArgumentsAndBytes) {
  auto decoded = decode_page_message(R"({"cmd":"app_info","args":{"a":[1,{"b":null}]}})");
  auto* message = std::get_if<PageMessage>(&decoded);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->command, "app_info");
  EXPECT_EQ(std::get<nlohmann::json>(message->payload),
            nlohmann::json::parse(R"({"a":[1,{"b":null}]})"));

  decoded = decode_page_message(R"({"bytes":"AAEC/w==","cmd":"save"})");
  message = std::get_if<PageMessage>(&decoded);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->command, "save");
  EXPECT_EQ(std::get<std::vector<std::uint8_t>>(message->payload),
            (std::vector<std::uint8_t>{0x00, 0x01, 0x02, 0xff}));

  // Numbers of every JSON form, integers beyond 64 bits included.
  decoded = decode_page_message(
      R"({"cmd":"n","args":[-1,18446744073709551615,200000000000000000000,1.5e3,-0.0,true,null,"\u00fc\ud83d\ude00"]})");
  message = std::get_if<PageMessage>(&decoded);
  ASSERT_NE(message, nullptr);
  const auto& numbers = std::get<nlohmann::json>(message->payload);
  EXPECT_EQ(numbers[0], -1);
  // The largest unsigned 64-bit value stays an exact integer, while 2e20, beyond that range, is
  // kept as a double.
  EXPECT_EQ(numbers[1], 18446744073709551615ull);
  EXPECT_DOUBLE_EQ(numbers[2].get<double>(), 2e20);
  EXPECT_DOUBLE_EQ(numbers[3].get<double>(), 1500.0);
  EXPECT_EQ(numbers[5], true);
  EXPECT_TRUE(numbers[6].is_null());
  // JSON escapes, including a surrogate pair, come out as UTF-8.
  EXPECT_EQ(numbers[7], "ü😀");

  // The command name is kept exactly as sent; lookup and its errors belong to the dispatcher.
  decoded = decode_page_message(R"({"cmd":"App_info ","args":null})");
  // args may be null, and the name keeps its capital letter and trailing space.
  ASSERT_NE(std::get_if<PageMessage>(&decoded), nullptr);
  EXPECT_EQ(std::get<PageMessage>(decoded).command, "App_info ");
}

// Each text must fail with the common prefix: input that is not JSON or not an object, a missing
// or non-string cmd, missing args, args and bytes together, an extra key, bad base64 or an array
// of bytes, trailing text, invalid UTF-8 and a trailing comma.
TEST(PageChannel, RefusesMalformedMessagesWithPlainText) {
  const char* cases[] = {
      "",
      "not json",
      R"(["app_info",{}])",
      R"({"args":{}})",
      R"({"cmd":7,"args":{}})",
      R"({"cmd":"app_info"})",
      R"({"cmd":"app_info","args":{},"bytes":""})",
      R"({"cmd":"app_info","args":{},"window":"workspace"})",
      R"({"cmd":"app_info","bytes":"not base64!"})",
      R"({"cmd":"app_info","bytes":"AAE"})",
      R"({"cmd":"app_info","bytes":[1,2]})",
      R"({"cmd":"app_info","args":{}} trailing)",
      "{\"cmd\":\"app_info\",\"args\":\"\xff\"}",  // not UTF-8
      R"({"cmd":"app_info","args":[1,]})",
  };
  for (const char* text : cases) {
    auto decoded = decode_page_message(text);
    auto* error = std::get_if<std::string>(&decoded);
    ASSERT_NE(error, nullptr) << text;
    EXPECT_THAT(*error, HasSubstr("invalid IPC message: ")) << text;
  }
}

TEST(PageChannel, RefusesAZeroByteAnywhere) {
  const std::string message = R"({"cmd":"app_info","args":{"n":1}})";
  const std::string big = R"({"cmd":"n","args":[200000000000000000000]})";  // general parser
  const std::string nul(1, '\0');
  // A NUL byte at the start, after the message, inside it, or in a message that needs the general
  // parser gives the same not valid JSON error in each case.
  for (const std::string& text : {nul + message, message + nul + R"({"cmd":"x"})",
                                  message.substr(0, 20) + nul + message.substr(20), big + nul + "x",
                                  big.substr(0, 10) + nul + big.substr(10)}) {
    auto decoded = decode_page_message(text);
    auto* error = std::get_if<std::string>(&decoded);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(*error, "invalid IPC message: not valid JSON");
  }
}

// A repeated key is refused at any depth. Inside args the error names the top-level argument
// holding it and the command; a repeat in the message object itself gets the generic prefix. Rows
// with a number too large for 64 bits repeat each check through the general parser.
TEST(PageChannel, RefusesAKeyGivenTwice) {
  struct Case {
    std::string text;
    std::string rejection;
  };
  const std::string big = "200000000000000000000";  // takes the general parser
  const Case cases[] = {
      {R"({"cmd":"start_local_ai","args":{"messages":[{"role":"user","role":"system"}]}})",
       "invalid args `messages` for command `start_local_ai`: duplicate key `role` in an object"},
      {R"({"cmd":"start_local_ai","args":{"n":)" + big +
           R"(,"messages":[{"role":"user","content":{"a":1,"a":2}}]}})",
       "invalid args `messages` for command `start_local_ai`: duplicate key `a` in an object"},
      {R"({"cmd":"set_ai_key","args":{"key":"a","key":"b"}})",
       "invalid args `key` for command `set_ai_key`: duplicate key `key` in an object"},
      {R"({"cmd":"set_ai_key","args":{"n":)" + big + R"(,"key":"a","key":"b"}})",
       "invalid args `key` for command `set_ai_key`: duplicate key `key` in an object"},
      {R"({"cmd":"app_info","cmd":"set_ai_key","args":{}})",
       "invalid IPC message: duplicate key `cmd` in an object"},
  };
  for (const auto& c : cases) {
    auto decoded = decode_page_message(c.text);
    auto* error = std::get_if<std::string>(&decoded);
    ASSERT_NE(error, nullptr) << c.text;
    EXPECT_EQ(*error, c.rejection);
  }
  // Equal keys in different objects are no duplicate.
  EXPECT_TRUE(std::holds_alternative<PageMessage>(
      decode_page_message(R"({"cmd":"x","args":{"a":{"a":1},"b":[{"a":1},{"a":2}]}})")));
}

// Wraps inner in depth pairs of brackets, so nested(2) gives [[0]].
std::string nested(int depth, const std::string& inner = "0") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

bool decodes(const std::string& text) {
  return std::holds_alternative<PageMessage>(decode_page_message(text));
}

// With a limit of N, the message object is one level and args adds N-1 arrays, making N in all,
// which decodes; one more array goes past the limit.
TEST(PageChannel, BoundsNestingBeforeParsing) {
  // The message object itself is one level.
  auto at_limit = R"({"cmd":"x","args":)" + nested(kMaxMessageDepth - 1) + "}";
  EXPECT_TRUE(decodes(at_limit));
  auto too_deep = R"({"cmd":"x","args":)" + nested(kMaxMessageDepth) + "}";
  EXPECT_FALSE(decodes(too_deep));
  // Far deeper input must not exhaust the stack.
  auto hostile = R"({"cmd":"x","args":)" + std::string(4'000'000, '[');
  // Four million opening brackets with no closers must be refused by the depth count before the
  // parser ever recurses.
  EXPECT_FALSE(decodes(hostile));
  // Brackets inside strings (escaped quotes included) do not count.
  auto in_string = R"({"cmd":"x","args":{"t":"\")" + std::string(10'000, '[') + R"("}})";
  // The string opens with an escaped quote and then ten thousand brackets, yet it still decodes,
  // so the depth count skips string contents.
  EXPECT_TRUE(decodes(in_string));
}

// The envelope always lists ok before value, and a bad byte in native text is replaced in the
// output while the bytes around it are kept.
TEST(PageChannel, ReplyTextNeverThrows) {
  EXPECT_EQ(encode_page_reply(true, Json(nullptr)), R"({"ok":true,"value":null})");
  EXPECT_EQ(encode_page_reply(false, Json("Command x not found")),
            R"({"ok":false,"value":"Command x not found"})");
  Json error;
  error["code"] = "NATIVE_STATE";
  error["message"] = "Der native Zustand ist gerade nicht verfügbar.";
  EXPECT_EQ(
      encode_page_reply(false, error),
      R"({"ok":false,"value":{"code":"NATIVE_STATE","message":"Der native Zustand ist gerade nicht verfügbar."}})");
  // Invalid UTF-8 from a native text is replaced instead of failing the reply.
  EXPECT_EQ(encode_page_reply(true, Json(std::string("a\xff"
                                                     "b"))),
            "{\"ok\":true,\"value\":\"a\xEF\xBF\xBD"
            "b\"}");
}

// take_bare_string_reply returns a string only for a successful, valid UTF-8 string longer than
// kBulkThreshold; a string of exactly the threshold length, a rejection, an array or null returns
// nothing.
TEST(PageChannel, OnlyLargeWellFormedSuccessfulStringsGoBare) {
  const std::string large(kBulkThreshold + 1, 'a');
  const std::string ill_formed = std::string(kBulkThreshold, 'a') + "\xff";
  struct Case {
    const char* name;
    bool ok;
    Json value;
    bool bare;
  };
  const Case cases[] = {
      {"large string", true, Json(large), true},
      {"at the threshold", true, Json(std::string(kBulkThreshold, 'a')), false},
      {"large rejection", false, Json(large), false},
      {"ill-formed UTF-8", true, Json(ill_formed), false},
      {"large array", true, Json::array({large}), false},
      {"null", true, Json(nullptr), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json value = c.value;
    auto bare = take_bare_string_reply(c.ok, value);
    EXPECT_EQ(bare.has_value(), c.bare);
    if (bare) {
      EXPECT_EQ(*bare, c.value.get<std::string>());
    } else {
      // Left as it was for the envelope, which replaces ill-formed UTF-8.
      EXPECT_EQ(value, c.value);
    }
  }
}

TEST(PageChannel, DispatchTakesTheSenderFromThePlatform) {
  std::optional<CommandRequest> seen;
  CommandSink sink = [&](CommandRequest request) { seen.emplace(std::move(request)); };
  std::optional<std::pair<bool, Json>> answer;
  // The request carries the sender's window label, webview label and origin, and the reply fires
  // only once the sink's request is resolved.
  dispatch_page_message(
      R"({"cmd":"app_info","args":{}})", PageSender{"bar", "bar-view", "tavro://localhost"},
      Reply([&](bool ok, Json value) { answer.emplace(ok, std::move(value)); }), sink);
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->command, "app_info");
  EXPECT_EQ(seen->window_label, "bar");
  EXPECT_EQ(seen->webview_label, "bar-view");
  EXPECT_EQ(seen->origin, "tavro://localhost");
  EXPECT_FALSE(answer.has_value());
  seen->reply.resolve(Json{{"version", "1.1.1"}});
  ASSERT_TRUE(answer.has_value());
  EXPECT_TRUE(answer->first);

  // A malformed message is answered here and never reaches the sink.
  seen.reset();
  answer.reset();
  // An empty object has no cmd, so dispatch answers it at once with a string error and the sink is
  // never called.
  dispatch_page_message("{}", PageSender{"bar", "bar", "tavro://localhost"},
                        Reply([&](bool ok, Json value) { answer.emplace(ok, std::move(value)); }),
                        sink);
  EXPECT_FALSE(seen.has_value());
  ASSERT_TRUE(answer.has_value());
  EXPECT_FALSE(answer->first);
  EXPECT_TRUE(answer->second.is_string());

  // Without a sink the request is dropped, which rejects it with NATIVE_STATE.
  answer.reset();
  // An empty CommandSink counts as no sink.
  dispatch_page_message(R"({"cmd":"app_info","args":{}})", PageSender{"bar", "bar", ""},
                        Reply([&](bool ok, Json value) { answer.emplace(ok, std::move(value)); }),
                        CommandSink{});
  ASSERT_TRUE(answer.has_value());
  EXPECT_FALSE(answer->first);
  EXPECT_EQ(answer->second["code"], "NATIVE_STATE");
}

TEST(PageChannel, BridgeScriptIsCalledWithItsSettingsAsALiteral) {
  // The settings go in as a JSON object literal passed as the script's call argument, with the
  // key's quote escaped and the threshold, body header and byte marker following; the script ends
  // by closing that call.
  const auto script = page_bridge_script("k\"</script>", RendererKind::kUnknown, "bytes-0123");
  EXPECT_THAT(script, HasSubstr(R"(({"deliverKey":"k\"</script>","bulkThreshold":524288,)"));
  EXPECT_THAT(script, HasSubstr(R"("bulkBodyHeader":"Tavro-Body","bulkBodyBytes":"bytes-0123",)"));
  EXPECT_TRUE(script.ends_with("});\n"));
}

}  // namespace
}  // namespace tavro::platform
