/*
 * Tests how the AI client builds its requests: the chat header list per provider in the order it
 * is sent, the refusal of keys that could break a header, the HTTP client settings for remote and
 * local endpoints, and the retry rules that switch off images, tools or thinking after a refused
 * request. The helpers turn a provider row and key into plain name/value pairs, so a single
 * comparison checks a whole list, order included. The retry rules run through a table of cases,
 * each with a status, an error body, the current switches, the retries used so far and the one
 * change expected.
 */
#include "local_ai/request_headers.hpp"

#include <gtest/gtest.h>

#include "local_ai/request_switches.hpp"
#include "local_ai_test_support.hpp"

namespace tavro::local_ai {
namespace {

using namespace testing;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Copies the headers into plain pairs so a whole list, with its order, can be compared in one
// expectation.
Pairs pairs_of(const HttpHeaders& headers) {
  Pairs out;
  for (const HttpHeader& header : headers) out.emplace_back(header.name, header.value);
  return out;
}

// A failed build is recorded as a test failure and yields an empty list, so the comparison that
// follows fails as well instead of treating the error as headers.
Pairs chat_headers(std::string_view provider, std::optional<std::string> key,
                   std::optional<std::string> beta = std::nullopt) {
  auto headers = ai_chat_request_headers(row(provider), key, beta);
  EXPECT_TRUE(headers.ok());
  return headers.ok() ? pairs_of(*headers) : Pairs{};
}

TEST(LocalAiChatHeaders, PerProviderInSendingOrder) {
  const std::string key = "sk-test_0123456789.abc";
  EXPECT_EQ(chat_headers("openai", key), (Pairs{{"Authorization", "Bearer " + key},
                                                {"Accept", "text/event-stream"},
                                                {"Content-Type", "application/json"}}));
  // The same three headers as the plain bearer list, with a title header appended last.
  EXPECT_EQ(chat_headers("openrouter", key), (Pairs{{"Authorization", "Bearer " + key},
                                                    {"Accept", "text/event-stream"},
                                                    {"Content-Type", "application/json"},
                                                    {"X-Title", "Tavro"}}));
  // The key header and the version header come before Accept, and the beta value passed in is
  // appended last.
  EXPECT_EQ(chat_headers("anthropic", key, "server-side-fallback-2026-07-01"),
            (Pairs{{"x-api-key", key},
                   {"anthropic-version", "2023-06-01"},
                   {"Accept", "text/event-stream"},
                   {"Content-Type", "application/json"},
                   {"anthropic-beta", "server-side-fallback-2026-07-01"}}));
  // Keyless providers send no authorisation, even when a key is at hand.
  EXPECT_EQ(chat_headers("ollama", key),
            (Pairs{{"Accept", "application/x-ndjson"}, {"Content-Type", "application/json"}}));
  // No key at all, and still only the two content headers.
  EXPECT_EQ(chat_headers("tavro", std::nullopt),
            (Pairs{{"Accept", "text/event-stream"}, {"Content-Type", "application/json"}}));
}

TEST(LocalAiChatHeaders, KeyProblemsStopTheRequest) {
  // A keyed kind with no key is refused with AI_NOT_CONFIGURED and its user-facing German message.
  auto missing = ai_auth_headers(providers::ApiKind::kAnthropic, std::nullopt);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(),
            native_error("AI_NOT_CONFIGURED", "Tavros KI ist noch nicht verbunden."));
  for (auto kind : {providers::ApiKind::kAnthropic, providers::ApiKind::kOpenAiCompatible}) {
    // Three keys that would break out of a header line: CR LF that would start a new header, an
    // embedded NUL kept in the view by its explicit length of 7, and DEL; each must be refused for
    // both kinds.
    for (std::string_view key : {std::string_view("abc\r\nX-Evil: 1"),
                                 std::string_view("abc\0def", 7), std::string_view("abc\x7F")}) {
      auto refused = ai_auth_headers(kind, std::string(key));
      ASSERT_FALSE(refused.ok());
      EXPECT_EQ(refused.error().code, "AI_REQUEST_INVALID");
    }
  }
  // A tab and a plain space both pass, so the check does not refuse all whitespace.
  EXPECT_TRUE(is_valid_header_value("tab\tand space"));
}

TEST(LocalAiHttpClientSettings, RemoteAndLocal) {
  using std::chrono::seconds;
  // false selects the remote settings: HTTPS only, through the system proxy, a 15-second connect
  // limit and a 240-second limit on gaps between reads, with no total limit, so a long stream that
  // keeps sending is not cut off.
  const AiHttpClientSettings remote = ai_http_client_settings(false);
  EXPECT_EQ(remote.user_agent, "Tavro/1.1.1");
  EXPECT_FALSE(remote.follow_redirects);
  EXPECT_TRUE(remote.https_only);
  EXPECT_TRUE(remote.use_system_proxy);
  EXPECT_EQ(remote.connect_timeout, seconds(15));
  EXPECT_EQ(remote.read_gap_timeout, seconds(240));
  EXPECT_FALSE(remote.total_timeout.has_value());

  // true selects the local settings: plain HTTP allowed, no proxy, a 3-second connect limit and a
  // 900-second read gap, far longer than the remote one.
  const AiHttpClientSettings local = ai_http_client_settings(true);
  EXPECT_FALSE(local.follow_redirects);
  EXPECT_FALSE(local.https_only);
  EXPECT_FALSE(local.use_system_proxy);
  EXPECT_EQ(local.connect_timeout, seconds(3));
  EXPECT_EQ(local.read_gap_timeout, seconds(900));
  EXPECT_FALSE(local.total_timeout.has_value());
}

// ---- the retry rules after a refused request ----

TEST(LocalAiRequestSwitches, StartOnlyWithWhatThePageAskedFor) {
  // With no tools given, tools start off while thinking starts on; images start off for this
  // provider and model.
  AiTurnInput input = turn_for("zai", "glm-5.3", {user_message("Q")});
  EXPECT_EQ(initial_switches(input),
            (RequestSwitches{.send_tools = false, .send_thinking = true, .send_images = false}));
  input.tools = {tool_spec("f")};
  EXPECT_TRUE(initial_switches(input).send_tools);
  // Tools are given but automatic tool choice is turned off, so tools are not sent.
  input.tool_choice_auto = false;
  EXPECT_FALSE(initial_switches(input).send_tools);
  // This provider and model start with images on, unlike the first turn.
  EXPECT_TRUE(initial_switches(turn_for("openai", "gpt-4o", {user_message("Q")})).send_images);
}

TEST(LocalAiRequestSwitches, RetryRulesByErrorBody) {
  AgentMessage with_image = user_message("Q");
  with_image.images = std::vector<ImagePart>{png_image()};
  AiTurnInput openai = turn_for("openai", "gpt-4o", {with_image});
  openai.tools = {tool_spec("f")};
  AiTurnInput anthropic = turn_for("anthropic", "claude-3-5-sonnet", {with_image});
  anthropic.tools = {tool_spec("f")};
  // Every switch on, the starting point of most cases.
  const RequestSwitches all{.send_tools = true, .send_thinking = true, .send_images = true};

  struct Case {
    const AiTurnInput* input;
    std::uint16_t status;
    std::string_view body;
    RequestSwitches switches;
    unsigned retries;
    RetryChange expected;
  };
  // Images are dropped for 400 and 422 when the body names images, with 2 retries used still
  // allowed and 3 not, never for 500 or when images are already off. The tool rule applies to this
  // provider but not to the other one, and only a thinking signature error on the other provider
  // drops thinking.
  const Case cases[] = {
      {&openai, 400, "Model does NOT SUPPORT image input", all, 0, RetryChange::kDropImages},
      {&openai, 422, "vision is unavailable: no endpoints found", all, 2, RetryChange::kDropImages},
      {&openai, 400, "image_url is invalid", all, 3, RetryChange::kNone},  // retries used up
      {&openai, 500, "image not supported", all, 0, RetryChange::kNone},
      {&openai,
       400,
       "image not supported",
       {.send_tools = true, .send_thinking = true, .send_images = false},
       1,
       RetryChange::kNone},
      {&openai, 400, "Tool use is not supported by this model", all, 0, RetryChange::kDropTools},
      // The first matching rule wins: images before tools.
      {&openai, 400, "tools unsupported and images too", all, 0, RetryChange::kDropImages},
      {&openai, 400, "tools are great", all, 0, RetryChange::kNone},
      {&anthropic, 400, "tool use not supported", all, 0, RetryChange::kNone},  // keeps its tools
      {&anthropic, 400, "Invalid signature in thinking block", all, 0, RetryChange::kDropThinking},
      {&anthropic, 400, "thinking is odd", all, 0, RetryChange::kNone},
      {&openai, 400, "thinking block signature", all, 0, RetryChange::kNone},
  };
  for (const Case& c : cases) {
    // Printing the body on failure names the case that went wrong.
    EXPECT_EQ(choose_retry(c.status, c.body, c.switches, *c.input, c.retries), c.expected)
        << c.body;
  }

  // Without any image in the conversation the image rule never applies.
  AiTurnInput text_only = turn_for("openai", "gpt-4o", {user_message("Q")});
  // A matching body with no image in any message gives no change.
  EXPECT_EQ(choose_retry(400, "image not supported", all, text_only, 0), RetryChange::kNone);

  // Each apply_retry turns off only the switch its change names, so tools stay on after these two.
  RequestSwitches switches = all;
  apply_retry(RetryChange::kDropImages, switches);
  apply_retry(RetryChange::kDropThinking, switches);
  EXPECT_EQ(switches,
            (RequestSwitches{.send_tools = true, .send_thinking = false, .send_images = false}));
}

}  // namespace
}  // namespace tavro::local_ai
