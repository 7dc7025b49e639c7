/*
 * Tests how a provider's model-list reply becomes a list of model identifiers. It covers which
 * member each provider kind reads, the filtering of unusable or repeated ids, the cap at
 * kMaxListedModels, fixed lists and the probe request body. It also covers parsing the raw body as
 * JSON.
 */
#include "local_ai/model_list.hpp"

#include <gtest/gtest.h>

#include "local_ai_test_support.hpp"

namespace tavro::local_ai {
namespace {

using nlohmann::json;
using namespace testing;
using Models = std::vector<std::string>;

Models models_of(std::string_view provider, std::string_view reply) {
  return extract_model_list(row(provider), json::parse(reply));
}

TEST(LocalAiModelList, TakesIdsFromDataOrNamesFromModels) {
  // OpenAI-style rows read data[].id in reply order, and other members of each entry are ignored.
  EXPECT_EQ(models_of("openai", R"({"data":[{"id":"gpt-5.1"},{"id":"o3","owned_by":"x"}]})"),
            (Models{"gpt-5.1", "o3"}));
  // The "models/" prefix is stripped, after which "models/gemini-2.5-pro" repeats "gemini-2.5-pro"
  // and is dropped as a duplicate.
  EXPECT_EQ(
      models_of(
          "gemini",
          R"({"data":[{"id":"models/gemini-2.5-pro"},{"id":"gemini-2.5-pro"},{"id":"models/x"}]})"),
      (Models{"gemini-2.5-pro", "x"}));
  // Ollama reads "name" and falls back to "model" only when "name" is absent. A "name" that is not
  // a string skips the entry even if "model" is set.
  EXPECT_EQ(
      models_of("ollama",
                R"({"models":[{"name":"qwen3:8b"},{"model":"llama3:latest"},)"
                R"({"name":7,"model":"skipped"},{"name":null,"model":"skipped2"},{"id":"no"}]})"),
      (Models{"qwen3:8b", "llama3:latest"}));
  // Each provider kind reads only its own member.
  EXPECT_EQ(models_of("ollama", R"({"data":[{"id":"x"}]})"), Models{});
  // LM Studio reads only "data", even when a "models" array is present.
  EXPECT_EQ(models_of("lmstudio", R"({"models":[{"name":"x"}],"data":[{"id":"local-model"}]})"),
            Models{"local-model"});
}

TEST(LocalAiModelList, SkipsWhatIsNoUsableIdentifier) {
  // The dropped entries are an id with a blank, a 129-character id, a leading "-", a bare string,
  // a numeric id and the second "ok".
  EXPECT_EQ(
      models_of("mistral", R"({"data":[{"id":"has blank"},{"id":")" + std::string(129, 'm') +
                               R"("},{"id":"-lead"},"plain",{"id":5},{"id":"ok"},{"id":"ok"}]})"),
      Models{"ok"});
  for (std::string_view reply :
       {R"([])", R"({"data":{}})", R"({})", R"("text")", R"({"data":null})"}) {
    // A missing or wrongly typed list yields an empty result, not an error.
    EXPECT_EQ(models_of("groq", reply), Models{}) << reply;
  }
}

TEST(LocalAiModelList, StopsAtOneThousand) {
  json data = json::array();
  for (int i = 0; i < 1500; ++i) data.push_back({{"id", "m" + std::to_string(i)}});
  // The first 1000 entries are kept in order and the rest are dropped, so the last one kept is
  // "m999".
  const Models models = extract_model_list(row("openrouter"), json{{"data", data}});
  ASSERT_EQ(models.size(), kMaxListedModels);
  EXPECT_EQ(models.back(), "m999");
}

TEST(LocalAiModelList, RepliesAndTheTestRequest) {
  // Rows with fixed models answer from the table, and the reply wraps the list in "models".
  EXPECT_EQ(model_list_reply(fixed_model_list(row("tavro"))).dump(), R"({"models":["tavro"]})");
  EXPECT_EQ(model_list_reply(fixed_model_list(row("zai"))).dump(),
            R"({"models":["glm-5.3","glm-5.3-flash"]})");
  EXPECT_EQ(model_list_reply({}).dump(), R"({"models":[]})");
  // The probe asks for 16 tokens of reply to "ping", without streaming and with thinking disabled.
  // Keys appear sorted because a plain json object is dumped.
  EXPECT_EQ(
      provider_test_body(row("zai")).dump(),
      R"({"max_tokens":16,"messages":[{"content":"ping","role":"user"}],"model":"glm-5.3-flash",)"
      R"("stream":false,"thinking":{"type":"disabled"}})");
}

TEST(LocalAiModelList, BodyMustBeJson) {
  EXPECT_TRUE(parse_model_list_body(R"({"data":[]})").ok());
  // An empty body, a non-JSON body and truncated JSON all map to the same invalid-response error.
  for (std::string_view body : {"", "<html>", R"({"data":[)"}) {
    auto parsed = parse_model_list_body(body);
    ASSERT_FALSE(parsed.ok()) << body;
    EXPECT_EQ(parsed.error(),
              native_error("AI_INVALID_RESPONSE", "Die KI hat ungültige Daten geliefert."));
  }
}

}  // namespace
}  // namespace tavro::local_ai
