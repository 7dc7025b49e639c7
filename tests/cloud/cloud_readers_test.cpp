// The pure readers of the cloud side: bootstrap address and reply, session token, task input,
// resume cursor and the event-stream cutter.
#include <gtest/gtest.h>

#include "cloud/access_token.hpp"
#include "cloud/bootstrap.hpp"
#include "cloud/task_events.hpp"
#include "cloud/task_input.hpp"
#include "store/session_store.hpp"

namespace tavro::cloud {
namespace {

template <class T>
std::string code_of(const Result<T>& result) {
  return result.ok() ? "OK" : std::string(result.error().code);
}

TEST(CloudBootstrap, AddressMustBeABarePublicOrigin) {
  // The host is lower-cased and /v1/config appended; one trailing slash is allowed.
  EXPECT_EQ(*bootstrap_config_url("https://API.example.org"), "https://api.example.org/v1/config");
  EXPECT_EQ(*bootstrap_config_url("https://api.example.org/"), "https://api.example.org/v1/config");
  // Any path, even an empty second segment, is refused as not an origin. A query, empty text, a
  // tab or an encoded U+0085 fails the HTTPS check instead.
  EXPECT_EQ(code_of(bootstrap_config_url("https://api.example.org/api")),
            "BOOTSTRAP_ORIGIN_REQUIRED");
  EXPECT_EQ(code_of(bootstrap_config_url("https://api.example.org//")),
            "BOOTSTRAP_ORIGIN_REQUIRED");
  EXPECT_EQ(code_of(bootstrap_config_url("https://api.example.org/?")), "HTTPS_REQUIRED");
  EXPECT_EQ(code_of(bootstrap_config_url("")), "HTTPS_REQUIRED");
  EXPECT_EQ(code_of(bootstrap_config_url("https://api.example.\torg")), "HTTPS_REQUIRED");
  EXPECT_EQ(code_of(bootstrap_config_url("https://api.example.org/\xC2\x85")), "HTTPS_REQUIRED");
  // 8 characters of scheme and 4 of .org leave 2037 'a', 2049 in all.
  const std::string host = "https://" + std::string(2049 - 8 - 4, 'a') + ".org";
  ASSERT_EQ(host.size(), 2049u);
  EXPECT_EQ(code_of(bootstrap_config_url(host)), "HTTPS_REQUIRED");
  // Drop the first letter, put it back, cut to 2044 and add .org again: 2048 characters, which
  // pass, so 2049 is one too many.
  EXPECT_EQ(code_of(bootstrap_config_url(host.substr(1).insert(0, "h").substr(0, 2044) + ".org")),
            "OK");
}

TEST(CloudBootstrap, ContentTypes) {
  // Accepted: application/json in any case, with parameters after a semicolon, and any application
  // subtype with a non-empty name before +json.
  for (const char* accepted :
       {"application/json", "APPLICATION/JSON", "application/json; charset=utf-8",
        "application/json ;charset=utf-8", "application/problem+json", "application/vnd.a+json",
        "Application/Ld+JSON"}) {
    EXPECT_TRUE(is_json_content_type(accepted)) << accepted;
  }
  // Refused: another top-level type, an empty name before +json, json5, empty text, a space in the
  // subtype and a non-JSON type.
  for (const char* refused : {"text/json", "application/+json", "application/json5", "",
                              "application/a b+json", "application/xml"}) {
    EXPECT_FALSE(is_json_content_type(refused)) << refused;
  }
  HeaderFields fields{{"Content-Type", "application/json"}};
  // A redirect is refused with its own code; a 404 gives no head error here.
  EXPECT_EQ(judge_bootstrap_head(301, fields, 10)->code, "BOOTSTRAP_REDIRECT");
  EXPECT_FALSE(judge_bootstrap_head(404, fields, 10).has_value());
  // A 200 is refused without a content type, or with bytes after json.
  EXPECT_EQ(judge_bootstrap_head(200, {}, 10)->code, "BOOTSTRAP_CONTENT_TYPE");
  EXPECT_EQ(judge_bootstrap_head(200, {{"content-type", "application/json\xC3\xA4"}}, 10)->code,
            "BOOTSTRAP_CONTENT_TYPE");
  // 32768 is the largest accepted length; one more is BOOTSTRAP_SIZE.
  EXPECT_FALSE(judge_bootstrap_head(200, fields, 32768).has_value());
  EXPECT_EQ(judge_bootstrap_head(200, fields, 32769)->code, "BOOTSTRAP_SIZE");
}

TEST(CloudBootstrap, BodyIsOneJsonValue) {
  // Any single JSON value with whitespace around it passes. Trailing text and a leading byte order
  // mark are invalid JSON, and an invalid UTF-8 byte has its own code.
  EXPECT_EQ(code_of(check_bootstrap_body("null")), "OK");
  EXPECT_EQ(code_of(check_bootstrap_body(" [] ")), "OK");
  EXPECT_EQ(code_of(check_bootstrap_body("{} x")), "BOOTSTRAP_JSON_INVALID");
  EXPECT_EQ(code_of(check_bootstrap_body("\xEF\xBB\xBF{}")), "BOOTSTRAP_JSON_INVALID");
  EXPECT_EQ(code_of(check_bootstrap_body("\"\xFF\"")), "BOOTSTRAP_TEXT_INVALID");
  // 128 nested arrays pass and 129 fail.
  EXPECT_EQ(code_of(check_bootstrap_body(std::string(128, '[') + std::string(128, ']'))), "OK");
  EXPECT_EQ(code_of(check_bootstrap_body(std::string(129, '[') + std::string(129, ']'))),
            "BOOTSTRAP_JSON_INVALID");
}

TEST(CloudAccessToken, ReadsOnlyAUsableToken) {
  struct Case {
    std::string session, code;
  };
  // The token is read only from a top-level access_token of an object, and nested ones do not
  // count. It must be a non-empty string; 8191 characters pass and 8192 fail.
  const Case cases[] = {
      {R"({"access_token":"abc","refresh_token":"r"})", "OK"},
      {R"({"user":{"access_token":1},"access_token":"abc"})", "OK"},
      {"not json", "SESSION_UNREADABLE"},
      {R"({"access_token":42})", "SESSION_TOKEN_INVALID"},
      {R"({"access_token":null})", "SESSION_TOKEN_INVALID"},
      {R"({"access_token":""})", "SESSION_TOKEN_INVALID"},
      {R"({"refresh_token":"r"})", "SESSION_TOKEN_INVALID"},
      {R"(["access_token","abc"])", "SESSION_TOKEN_INVALID"},
      {R"({"access_token":")" + std::string(8191, 't') + "\"}", "OK"},
      {R"({"access_token":")" + std::string(8192, 't') + "\"}", "SESSION_TOKEN_INVALID"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(code_of(access_token_of(c.session)), c.code) << c.session.substr(0, 60);
  }
  EXPECT_EQ(access_token_of(R"({"access_token":"abc"})")->view(), "abc");
  // Unreadable text and a missing token differ in code but share one message.
  EXPECT_EQ(access_token_of("[").error().message, access_token_of("{}").error().message);
  EXPECT_EQ(add_bearer_auth(SecretText("abc")).view(), "Bearer abc");
}

// An object-form task with a fixed UUID requestId; context is empty unless given.
nlohmann::json task(std::string prompt, nlohmann::json context = nlohmann::json::array()) {
  return {{"requestId", "0f8fad5b-d9cb-469f-a165-70867728950e"},
          {"prompt", std::move(prompt)},
          {"context", std::move(context)}};
}

TEST(CloudTaskInput, Bounds) {
  // 100000 two-byte characters make 200000 bytes yet are accepted as 100000, so context text is
  // counted in characters.
  const std::string umlauts_100k = [] {
    std::string text;
    for (int i = 0; i < 100'000; ++i) text += "ä";
    return text;
  }();
  struct Case {
    std::string name;
    nlohmann::json request;
    std::string code;
  };
  auto with = [](nlohmann::json request, const char* key, nlohmann::json value) {
    request[key] = std::move(value);
    return request;
  };
  // The prompt must not be blank, and a no-break space counts as blank; 32000 'x' pass and 32001
  // fail. Context allows 12 entries, not 13, whose text adds up to at most 100000 characters;
  // entries that are not objects, and fields other than text, add nothing. research must be a
  // boolean when present, requestId a UUID and the array form exactly four elements. A
  // 2.1-million-character title breaks the body cap.
  const Case cases[] = {
      {"plain", task("Erkläre DNA"), "OK"},
      {"blank prompt", task(" \n\t\u00a0"), "TASK_LIMIT"},
      {"32000 bytes", task(std::string(32'000, 'x')), "OK"},
      {"32001 bytes", task(std::string(32'001, 'x')), "TASK_LIMIT"},
      {"12 entries", task("q", nlohmann::json::array_t(12, {{"text", "a"}})), "OK"},
      {"13 entries", task("q", nlohmann::json::array_t(13, {{"text", "a"}})), "TASK_LIMIT"},
      {"100000 umlauts", task("q", {{{"text", umlauts_100k}}}), "OK"},
      {"100001 chars", task("q", {{{"text", umlauts_100k}}, {{"text", "a"}}}), "TASK_LIMIT"},
      {"uncounted entries", task("q", {"x", 1, {{"title", std::string(200'000, 'x')}}}), "OK"},
      {"research string", with(task("q"), "research", "yes"), "TASK_INVALID"},
      {"research null", with(task("q"), "research", nullptr), "TASK_INVALID"},
      {"research true", with(task("q"), "research", true), "OK"},
      {"no uuid", with(task("q"), "requestId", "abc"), "TASK_LIMIT"},
      {"no requestId", nlohmann::json{{"prompt", "q"}, {"context", nlohmann::json::array()}},
       "TASK_INVALID"},
      {"array form",
       nlohmann::json::array(
           {"0f8fad5b-d9cb-469f-a165-70867728950e", "q", nlohmann::json::array(), false}),
       "OK"},
      {"array of five",
       nlohmann::json::array(
           {"0f8fad5b-d9cb-469f-a165-70867728950e", "q", nlohmann::json::array(), false, 1}),
       "TASK_INVALID"},
      {"string", "task", "TASK_INVALID"},
      {"body over 2 MiB", task("q", {{{"title", std::string(2'100'000, 'x')}}}), "TASK_LIMIT"},
  };
  for (const auto& c : cases) EXPECT_EQ(code_of(read_task_input(c.request)), c.code) << c.name;

  // Keys the reader does not check are kept in the body sent on.
  auto extra = read_task_input(with(task("q"), "mode", "exam"));
  ASSERT_TRUE(extra.ok());
  EXPECT_NE(extra->body.find(R"("mode":"exam")"), std::string::npos);
}

TEST(CloudResumeCursor, Forms) {
  const std::string id = "0f8fad5b-d9cb-469f-a165-70867728950e";
  // A cursor is UUID, colon, decimal sequence; a leading plus is allowed, and UINT64_MAX is the
  // largest sequence.
  EXPECT_EQ(parse_resume_cursor(id + ":17")->sequence, 17u);
  EXPECT_EQ(parse_resume_cursor(id + ":+18446744073709551615")->sequence, UINT64_MAX);
  // One past UINT64_MAX, a minus sign, or an empty or space-led sequence fails the sequence. No
  // colon, or 44 digits, fails the cursor as a whole. A non-UUID id fails the server id.
  EXPECT_EQ(code_of(parse_resume_cursor(id + ":18446744073709551616")), "TASK_SEQUENCE_INVALID");
  EXPECT_EQ(code_of(parse_resume_cursor(id + ":-1")), "TASK_SEQUENCE_INVALID");
  EXPECT_EQ(code_of(parse_resume_cursor(id + ":")), "TASK_SEQUENCE_INVALID");
  EXPECT_EQ(code_of(parse_resume_cursor(id + ": 1")), "TASK_SEQUENCE_INVALID");
  EXPECT_EQ(code_of(parse_resume_cursor(id)), "TASK_CURSOR_INVALID");
  EXPECT_EQ(code_of(parse_resume_cursor("x:1")), "TASK_SERVER_ID_INVALID");
  EXPECT_EQ(code_of(parse_resume_cursor(id + ":" + std::string(44, '1'))), "TASK_CURSOR_INVALID");
}

// Takes every complete block; an unfinished tail stays in the cutter for later feeds.
std::vector<std::string> cut_all(SseCutter& cutter) {
  std::vector<std::string> blocks;
  while (auto block = cutter.next_block()) blocks.push_back(*block);
  return blocks;
}

TEST(CloudTaskStream, CutsBlocksAtBlankLines) {
  struct Case {
    std::string stream;
    std::vector<std::string> blocks;
  };
  // Blank lines of LF or CRLF end a block, but a lone CR ends nothing. A CRLF then a bare LF ends
  // the block and keeps the CR. Extra newlines make no empty block, and text with no blank line
  // after it is held back.
  const Case cases[] = {
      {"a\n\nb\n\n", {"a", "b"}}, {"a\r\n\r\nb\r\n\r\n", {"a", "b"}}, {"a\r\rb\r\r", {}},
      {"a\n\n\nb", {"a"}},        {"a\r\n\nb\n\n", {"a\r", "b"}},     {"data: x\n", {}},
  };
  for (const auto& c : cases) {
    SseCutter cutter;
    ASSERT_TRUE(cutter.feed(c.stream).ok());
    EXPECT_EQ(cut_all(cutter), c.blocks) << c.stream;
  }
  // One byte at a time gives the same blocks.
  SseCutter slow;
  std::vector<std::string> blocks;
  // Fed one byte at a time, so the CR and LF of each pair arrive in separate feeds.
  for (const char c : std::string("data: 1\r\n\r\ndata: 2\n\n")) {
    ASSERT_TRUE(slow.feed(std::string_view(&c, 1)).ok());
    for (auto& block : cut_all(slow)) blocks.push_back(block);
  }
  EXPECT_EQ(blocks, (std::vector<std::string>{"data: 1", "data: 2"}));
}

TEST(CloudTaskStream, Limits) {
  SseCutter pending;
  // Exactly kPendingLimit unconsumed bytes are accepted; one byte more fails.
  EXPECT_TRUE(pending.feed(std::string(kPendingLimit, 'x')).ok());
  EXPECT_EQ(pending.feed("x").error().code, "STREAM_SIZE");
  // A chunk that would leave too much unconsumed fails even when it holds whole events.
  SseCutter whole;
  EXPECT_EQ(whole.feed(std::string(kPendingLimit, '\n') + "\n").error().code, "STREAM_SIZE");
  SseCutter total;
  // 64 blocks of 65536 bytes, each cut right away, make 4 MiB in all. After that, one more byte
  // fails although nothing is pending.
  const std::string block = std::string(65'536 - 2, 'x') + "\n\n";
  for (int i = 0; i < 64; ++i) {
    ASSERT_TRUE(total.feed(block).ok()) << i;
    cut_all(total);
  }
  EXPECT_EQ(total.feed("x").error().code, "STREAM_SIZE");
}

TEST(CloudTaskStream, ReadsBlocks) {
  const std::string id = "0f8fad5b-d9cb-469f-a165-70867728950e";
  struct Case {
    std::string block, code;
  };
  // Comments, other fields and a single empty data line are ignored, but two empty data lines are
  // a format error. Data lines are joined before parsing, so the split object reads whole. Arrays,
  // a status event and an event without a type are refused as events; broken JSON and invalid
  // UTF-8 have codes of their own.
  const Case cases[] = {
      {": comment", "IGNORED"},
      {"event: text", "IGNORED"},
      {"data:", "IGNORED"},
      {"data:\ndata:", "STREAM_FORMAT"},
      {"data: {\"type\":\ndata: \"text\"}", "OK"},
      {"data: [1]", "STREAM_EVENT"},
      {"data: {\"type\":\"status\"}", "STREAM_EVENT"},
      {"data: {\"text\":1}", "STREAM_EVENT"},
      {"data: {nope", "STREAM_FORMAT"},
      {"data: \"\xFF\"", "STREAM_TEXT_INVALID"},
  };
  for (const auto& c : cases) {
    auto read = read_task_block(c.block);
    const std::string code = !read.ok()      ? std::string(read.error().code)
                             : read->ignored ? "IGNORED"
                                             : "OK";
    EXPECT_EQ(code, c.code) << c.block;
  }
  // Spaces around the id are trimmed, and UUID:7 gives the event id and sequence 7.
  auto start =
      read_task_block("id:  " + id + ":7 \ndata: {\"type\":\"start\",\"taskId\":\"" + id + "\"}");
  ASSERT_TRUE(start.ok());
  EXPECT_EQ(start->event_id, id + ":7");
  EXPECT_EQ(start->sequence, 7u);
  EXPECT_EQ(start->start_task_id, id);
  EXPECT_FALSE(start->terminal);
  // An id that is not UUID:sequence is dropped without error; a done event is terminal.
  auto plain_id = read_task_block("id: 7\ndata: {\"type\":\"done\"}");
  ASSERT_TRUE(plain_id.ok());
  EXPECT_FALSE(plain_id->event_id.has_value());
  EXPECT_TRUE(plain_id->terminal);
  // A start whose taskId is not a UUID still reads, but it carries no start id.
  auto bad_start = read_task_block("data: {\"type\":\"start\",\"taskId\":\"t-1\"}");
  ASSERT_TRUE(bad_start.ok());
  EXPECT_FALSE(bad_start->start_task_id.has_value());
  // The payload holds request id, event, event id and sequence, in that order.
  EXPECT_EQ(task_event_payload("r", start->event, start->event_id),
            R"({"requestId":"r","event":{"type":"start","taskId":")" + id + R"("},"eventId":")" +
                id + R"(:7","sequence":7})");
}

TEST(CloudSessionStore, EnvelopeIsReadStrictly) {
  const std::string written = store::write_session_envelope({1, "https://login.example.org", "{}"});
  EXPECT_EQ(written,
            R"({"version":1,"supabaseOrigin":"https://login.example.org","session":"{}"})");
  EXPECT_TRUE(store::read_session_envelope(written).has_value());
  // The array form reads too; an extra key or version 256 is refused.
  EXPECT_TRUE(store::read_session_envelope(R"([1,"https://a.example.org","{}"])").has_value());
  EXPECT_FALSE(store::read_session_envelope(
      R"({"version":1,"supabaseOrigin":"o","session":"{}","extra":1})"));
  EXPECT_FALSE(
      store::read_session_envelope(R"({"version":256,"supabaseOrigin":"o","session":"{}"})"));
  // In session text, 127 nested arrays pass and 128 fail. A quoted string of 32766 characters,
  // 32768 bytes in all, passes; one more character fails.
  EXPECT_EQ(code_of(store::check_session_text(std::string(127, '[') + std::string(127, ']'))),
            "OK");
  EXPECT_EQ(code_of(store::check_session_text(std::string(128, '[') + std::string(128, ']'))),
            "SESSION_INVALID");
  EXPECT_EQ(code_of(store::check_session_text("\"" + std::string(32'767, 'x') + "\"")),
            "SESSION_INVALID");
  EXPECT_EQ(code_of(store::check_session_text("\"" + std::string(32'766, 'x') + "\"")), "OK");
}

}  // namespace
}  // namespace tavro::cloud
