/*
 * Tests the functions that turn a failed AI exchange into a native error code and a German
 * message. The inputs they cover are a provider's HTTP status and body, the built-in service's
 * status with its JSON message, a transport failure for a given provider row, an error object from
 * a stream, and the bounded keeping of an error body. Each test feeds fixed inputs and compares
 * either the code alone or the whole error.
 */
#include "local_ai/error_mapping.hpp"

#include <gtest/gtest.h>

#include "local_ai_test_support.hpp"

namespace tavro::local_ai {
namespace {

using nlohmann::json;
using namespace testing;

TEST(LocalAiHttpStatusMapping, StatusAndBodyGiveOneCode) {
  struct Case {
    std::uint16_t status;
    std::string_view body;
    std::string_view code;
  };
  // For 400 and 422 the body can change the code. A context-length phrase gives
  // AI_REQUEST_TOO_LARGE, and "model … does not exist", matched in any case, gives
  // AI_MODEL_UNAVAILABLE, while "does not exist" without "model" stays AI_REJECTED. Success and
  // redirect statuses, 418 and 600 all count as rejections, and 501, 502, 505 and 599 count as
  // failures.
  const Case cases[] = {
      {400, "Prompt is too long: 250000 tokens > 200000 maximum for model x",
       "AI_REQUEST_TOO_LARGE"},
      {422, R"({"error":"This model's maximum context length is 8192"})", "AI_REQUEST_TOO_LARGE"},
      {400, "The MODEL `gpt-9` does not exist", "AI_MODEL_UNAVAILABLE"},
      {400, "it does not exist", "AI_REJECTED"},
      {400, "model is fine but the request is odd", "AI_REJECTED"},
      {422, "", "AI_REJECTED"},
      {401, "", "AI_KEY_REJECTED"},
      {403, "forbidden", "AI_KEY_REJECTED"},
      {402, "", "AI_CREDITS"},
      {404, "", "AI_MODEL_UNAVAILABLE"},
      {408, "", "AI_TIMEOUT"},
      {504, "", "AI_TIMEOUT"},
      {413, "", "AI_REQUEST_TOO_LARGE"},
      {429, "", "AI_RATE_LIMITED"},
      // Busy only when the service says so; other server errors are failures, not waits.
      {503, "", "AI_OVERLOADED"},
      {529, R"({"type":"error","error":{"type":"overloaded_error"}})", "AI_OVERLOADED"},
      {500, R"({"error":{"code":500,"message":"Internal error","status":"INTERNAL"}})",
       "AI_FAILED"},
      {501, "", "AI_FAILED"},
      {502, "Bad Gateway", "AI_FAILED"},
      {505, "", "AI_FAILED"},
      {599, "", "AI_FAILED"},
      {201, "", "AI_REJECTED"},
      {302, "", "AI_REJECTED"},
      {418, "", "AI_REJECTED"},
      {600, "", "AI_REJECTED"},
  };
  for (const Case& c : cases) {
    // The status and body are printed with each mismatch so the failing row can be identified.
    EXPECT_EQ(map_ai_http_status(c.status, c.body).code, c.code) << c.status << " " << c.body;
  }
  EXPECT_EQ(map_ai_http_status(429, "").message,
            "Das Limit des KI-Dienstes ist gerade erreicht. Versuch es gleich noch einmal.");
  // A body that says "overloaded" does not turn a 500 into AI_OVERLOADED; the 500 keeps the plain
  // failure message.
  EXPECT_EQ(map_ai_http_status(500, "overloaded").message,
            "Die KI konnte die Aufgabe nicht abschließen.");
}

TEST(LocalAiHttpStatusMapping, OurServiceExplainsItself) {
  // The built-in service gets its own message for the rate limit, distinct from the generic one
  // above.
  auto rate = map_builtin_http_status(429, "");
  ASSERT_TRUE(rate.has_value());
  EXPECT_EQ(*rate,
            native_error("AI_RATE_LIMITED",
                         "Tavro KI ist gerade stark ausgelastet. Versuch es gleich noch einmal."));

  // For the built-in service, a string at error.message becomes the user's message under
  // TAVRO_UNAVAILABLE.
  auto down = map_builtin_http_status(503, R"({"error":{"message":"Wartung bis 14 Uhr."}})");
  ASSERT_TRUE(down.has_value());
  EXPECT_EQ(*down, native_error("TAVRO_UNAVAILABLE", "Wartung bis 14 Uhr."));

  // The message is 299 "a" plus the two-byte "ä" plus "tail", which is 304 characters. A cut at
  // 300 characters keeps the whole "ä" and yields 301 bytes.
  const std::string long_message = std::string(299, 'a') + "\xC3\xA4" + "tail";
  auto cut = map_builtin_http_status(502, json{{"error", {{"message", long_message}}}}.dump());
  EXPECT_EQ(cut->message, std::string(299, 'a') + "\xC3\xA4");  // 300 characters, not bytes

  // A message that is not a string falls back to the service's default text.
  EXPECT_EQ(map_builtin_http_status(502, R"({"error":{"message":7}})")->message,
            "Tavro KI ist gerade nicht erreichbar. Versuch es gleich noch einmal.");
  // For these statuses the built-in mapping returns no error of its own.
  EXPECT_FALSE(map_builtin_http_status(500, "").has_value());
  EXPECT_FALSE(map_builtin_http_status(504, "").has_value());
}

TEST(LocalAiTransportMapping, LocalServersAreReportedByName) {
  // For the local servers, timeouts and other failures alike become AI_LOCAL_UNREACHABLE with the
  // provider's label. For remote providers a timeout is AI_TIMEOUT, and any other failure is
  // AI_OFFLINE.
  EXPECT_EQ(
      map_ai_transport_error(row("lmstudio"), TransportFailure::kTimeout),
      native_error("AI_LOCAL_UNREACHABLE", "LM Studio läuft gerade nicht auf diesem Computer."));
  EXPECT_EQ(map_ai_transport_error(row("ollama"), TransportFailure::kOther).message,
            "Ollama läuft gerade nicht auf diesem Computer.");
  EXPECT_EQ(map_ai_transport_error(row("openai"), TransportFailure::kTimeout),
            native_error("AI_TIMEOUT", "Die KI hat zu lange nicht geantwortet."));
  EXPECT_EQ(map_ai_transport_error(row("tavro"), TransportFailure::kOther),
            native_error("AI_OFFLINE",
                         "Tavro erreicht die KI gerade nicht. Prüfe die Internetverbindung."));
}

TEST(LocalAiErrorObjectMapping, KindAndMessageDecide) {
  struct Case {
    std::string_view object;
    std::string_view code;
  };
  // The kind is read from "type". A numeric or string "code" counts only when "type" is absent,
  // and message phrases match in any case. Values that are not objects, such as null or a bare
  // string, always give AI_FAILED.
  const Case cases[] = {
      {R"({"type":"overloaded_error"})", "AI_OVERLOADED"},
      {R"({"code":529})", "AI_OVERLOADED"},
      {R"({"code":"503"})", "AI_OVERLOADED"},
      {R"({"message":"Server Overloaded, retry"})", "AI_OVERLOADED"},
      {R"({"type":"rate_limit_error"})", "AI_RATE_LIMITED"},
      {R"({"code":429})", "AI_RATE_LIMITED"},
      {R"({"message":"Rate limit reached"})", "AI_RATE_LIMITED"},
      {R"({"type":"invalid_request_error","message":"prompt is too long"})",
       "AI_REQUEST_TOO_LARGE"},
      {R"({"type":"x","code":429})", "AI_FAILED"},  // "code" only counts without "type"
      {R"({"type":null,"message":"bad"})", "AI_FAILED"},
      {R"({})", "AI_FAILED"},
      {R"(null)", "AI_FAILED"},
      {R"("overloaded")", "AI_FAILED"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(map_ai_error_object(json::parse(c.object)).code, c.code) << c.object;
}

TEST(LocalAiErrorBody, KeptUpToItsBoundAndDecodedLossily) {
  std::string kept;
  // The first chunk fits and reports true. The chunk that overflows is cut so that kept ends
  // exactly at kErrorBodyLimit, and it reports false.
  EXPECT_TRUE(keep_error_body_chunk(kept, std::string(10000, 'a')));
  EXPECT_FALSE(keep_error_body_chunk(kept, std::string(10000, 'b')));
  EXPECT_EQ(kept.size(), kErrorBodyLimit);
  // Once the limit is reached, every further chunk adds nothing and reports false.
  EXPECT_FALSE(keep_error_body_chunk(kept, "more"));
  EXPECT_EQ(kept.size(), kErrorBodyLimit);

  // Invalid bytes become U+FFFD. The lone \xFF gives one, the incomplete three-byte sequence
  // "\xE2\x82" gives two, and the valid "ä" passes through unchanged.
  EXPECT_EQ(error_body_text("ok \xFF\xC3\xA4 \xE2\x82"),
            "ok \xEF\xBF\xBD\xC3\xA4 \xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(LocalAiContextPhrases, MatchAnyCase) {
  EXPECT_TRUE(matches_context_too_long("Exceeds The Context window"));
  EXPECT_TRUE(matches_context_too_long("TOO MANY TOKENS"));
  EXPECT_FALSE(matches_context_too_long("too short"));
}

}  // namespace
}  // namespace tavro::local_ai
