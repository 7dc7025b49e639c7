/*
 * Tests how provider API keys are normalised, stored and removed in an in-memory keychain, and the
 * status document built from the stored items. Items are named "ai-key-" plus the provider id, or
 * "glm-coding-plan-api-key" when no provider is given. The command tests drive set_ai_key and
 * ai_status through LocalAiApp. They check that both windows get a "tavro:ai-status" event
 * carrying the answer. A blocked keychain leaves other commands answered on the main thread, and
 * queued key commands run in the order they were sent.
 */
#include "local_ai/ai_keys.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include <string>

#include "local_ai/local_ai_app.hpp"
#include "tavro/common/in_memory_keychain.hpp"

namespace tavro::local_ai {
namespace {

using testing_support::LocalAiApp;

// Success maps to "OK", so codes compare as plain strings.
std::string code_of(const Status& status) {
  return status.ok() ? "OK" : std::string(status.error().code);
}

TEST(AiKeys, NormalisationAndKeyRules) {
  // The key mixes letters, digits, '-' and '_', all of which are accepted.
  const std::string k28 = "sk-proj_0123456789abcdefABCD";
  ASSERT_EQ(k28.size(), 28u);
  struct Case {
    std::string given;
    std::string stored;  // empty: refused as AI_KEY_INVALID
  };
  // Surrounding whitespace, including non-breaking and ideographic spaces, and one matching pair
  // of outer quotes are stripped. Keys of 16 to 256 characters pass, while inner blanks, '+' and
  // an unmatched quote are refused.
  const Case cases[] = {
      {"  '" + k28 + "'  ", k28},
      {"\"  " + k28 + "\t\"", k28},
      {"\u00a0" + k28 + "\u3000", k28},
      {"\"'" + k28 + "'\"", ""},  // only the outer pair goes
      {std::string(16, 'a'), std::string(16, 'a')},
      {std::string(15, 'a'), ""},
      {std::string(256, 'Z'), std::string(256, 'Z')},
      {std::string(257, 'Z'), ""},
      {"abcdefgh ijklmnopq", ""},
      {"abcdefgh+ijklmnopq", ""},
      {"\"" + k28, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    // A fresh keychain per case lets item_count() prove that a refused key stored nothing.
    InMemoryKeychain keychain;
    const Status result = set_ai_key(keychain, "openai", c.given);
    if (c.stored.empty()) {
      EXPECT_EQ(code_of(result), "AI_KEY_INVALID");
      EXPECT_EQ(keychain.item_count(), 0u);
    } else {
      EXPECT_EQ(code_of(result), "OK");
      EXPECT_EQ(keychain.peek("ai-key-openai"), c.stored);
    }
  }
}

TEST(AiKeys, ProviderChecksComeBeforeTheKey) {
  InMemoryKeychain keychain;
  for (const char* provider : {"ollama", "lmstudio", "tavro"}) {
    EXPECT_EQ(code_of(set_ai_key(keychain, provider, "x")), "AI_KEY_NOT_NEEDED") << provider;
  }
  EXPECT_EQ(code_of(set_ai_key(keychain, "OpenAI", std::string(20, 'a'))), "AI_REQUEST_INVALID");
  // No keychain call was made, which shows both provider checks run before the keychain is
  // touched.
  EXPECT_EQ(keychain.total_calls(), 0u);

  // No provider: the zai key.
  EXPECT_EQ(code_of(set_ai_key(keychain, std::nullopt, std::string(20, 'g'))), "OK");
  EXPECT_EQ(keychain.peek("glm-coding-plan-api-key"), std::string(20, 'g'));
}

TEST(AiKeys, RemovingIsIdempotentAndFailuresChangeNothing) {
  InMemoryKeychain keychain;
  keychain.put("ai-key-groq", std::string(20, 'q'));
  // A null key and a whitespace-only key both remove the item, and removing an absent item still
  // succeeds.
  EXPECT_EQ(code_of(set_ai_key(keychain, "groq", std::nullopt)), "OK");
  EXPECT_EQ(code_of(set_ai_key(keychain, "groq", " \t ")), "OK");
  EXPECT_EQ(keychain.item_count(), 0u);

  keychain.put("ai-key-groq", std::string(20, 'q'));
  keychain.set_failing(InMemoryKeychain::Operation::kStore, true);
  EXPECT_EQ(code_of(set_ai_key(keychain, "groq", std::string(20, 'n'))), "KEYCHAIN_UNAVAILABLE");
  keychain.set_failing(InMemoryKeychain::Operation::kRemove, true);
  EXPECT_EQ(code_of(set_ai_key(keychain, "groq", std::nullopt)), "KEYCHAIN_UNAVAILABLE");
  // After both failures the old key is unchanged.
  EXPECT_EQ(keychain.peek("ai-key-groq"), std::string(20, 'q'));
}

TEST(AiKeys, StatusListsEveryProviderAndIgnoresUnusableItems) {
  InMemoryKeychain keychain;
  // This ten-character item is under the 16-character minimum, so it is listed as not configured.
  keychain.put("ai-key-anthropic", "short-text");  // written by something else
  keychain.put("ai-key-mistral", std::string(32, 'm'));
  const auto status = build_ai_status(keychain);
  EXPECT_EQ(status["configured"], false);
  EXPECT_EQ(status["provider"], "GLM Coding Plan");
  EXPECT_EQ(status["model"], "glm-5.3");
  std::string listed;
  for (const auto& entry : status["providers"]) {
    // Each entry prints as id, then "+" or "-" for configured, then "L" when local. Keyless
    // providers show as configured without any item.
    listed += entry["id"].get<std::string>() + (entry["configured"] ? "+" : "-") +
              (entry["local"] ? "L " : " ");
  }
  EXPECT_EQ(listed,
            "tavro+ gemini- openai- anthropic- openrouter- mistral+ groq- zai- ollama+L "
            "lmstudio+L ");
  // The dump starts with configured, provider and model in that order.
  EXPECT_EQ(status.dump().substr(0, 60),
            R"({"configured":false,"provider":"GLM Coding Plan","model":"gl)");

  keychain.set_failing(InMemoryKeychain::Operation::kRead, true);
  // When reading fails, mistral (index 5) reads as not configured instead of causing an error.
  EXPECT_EQ(build_ai_status(keychain)["providers"][5]["configured"], false);
}

TEST(AiKeyCommands, SetKeyAnswersTheStatusAndAnnouncesItToEveryWindow) {
  LocalAiApp app;
  // Without a provider the key goes to zai, after its quotes and padding are stripped.
  auto answer = app.send("bar", "set_ai_key", {{"key", "  '" + std::string(24, 'z') + "'"}});
  ASSERT_TRUE(answer->ok()) << answer->value().dump();
  EXPECT_EQ(answer->value()["configured"], true);
  for (const char* window : {"bar", "workspace"}) {
    const auto events = app.platform.events(window);
    ASSERT_EQ(events.size(), 1u) << window;
    EXPECT_EQ(events[0].event, "tavro:ai-status");
    EXPECT_EQ(events[0].payload_json, answer->value().dump());
  }
  // The keychain is asked off the main thread; the answer comes from there.
  EXPECT_FALSE(answer->answered_on_main_thread());

  app.platform.clear_events();
  auto refused = app.send("workspace", "set_ai_key", {{"provider", "openai"}, {"key", "kurz"}});
  // "kurz" is four characters, under the minimum, and a refusal sends no event.
  EXPECT_EQ(LocalAiApp::code_of(*refused), "AI_KEY_INVALID");
  EXPECT_TRUE(app.platform.events("workspace").empty());

  auto status = app.send("workspace", "ai_status");
  ASSERT_TRUE(status->ok());
  // Index 7 is zai, set above; index 2 is openai, which has no key.
  EXPECT_EQ(status->value()["providers"][7]["configured"], true);
  EXPECT_EQ(status->value()["providers"][2]["configured"], false);
}

TEST(AiKeyCommands, AKeychainWaitingToBeUnlockedHoldsNoWindowAndKeepsTheOrder) {
  LocalAiApp app;
  // The keychain waits (as behind an unlock prompt) until the test lets it go on.
  std::mutex mutex;
  std::condition_variable released;
  bool held = true;
  // The hook blocks every keychain operation until held is cleared under the mutex.
  app.keychain->set_call_hook([&](InMemoryKeychain::Operation) {
    std::unique_lock lock(mutex);
    released.wait(lock, [&] { return !held; });
  });

  const std::string key(24, 'k');
  auto stored = app.platform.send_command("bar", "set_ai_key", nlohmann::json{{"key", key}});
  auto removed =
      app.platform.send_command("workspace", "set_ai_key", nlohmann::json{{"key", nullptr}});
  auto status = app.platform.send_command("workspace", "ai_status");
  // The windows go on: another command is answered at once on the main thread.
  auto info = app.platform.send_command("workspace", "app_info");
  EXPECT_TRUE(info->answered());
  EXPECT_TRUE(info->answered_on_main_thread());
  EXPECT_FALSE(stored->answered());
  EXPECT_FALSE(status->answered());

  {
    std::lock_guard lock(mutex);
    held = false;
  }
  released.notify_all();
  // The main thread is pumped until the last command is answered, then pumped once more to deliver
  // events still queued.
  ASSERT_TRUE(app.platform.pump_until([&] { return status->answered(); }));
  app.platform.pump();

  // Carried out in the order sent: stored, then removed, then read.
  ASSERT_TRUE(stored->ok() && removed->ok() && status->ok());
  EXPECT_EQ(stored->value()["configured"], true);
  EXPECT_EQ(removed->value()["configured"], false);
  EXPECT_EQ(status->value()["configured"], false);
  // The removal ran after the store, so no zai key remains.
  EXPECT_FALSE(app.keychain->peek("glm-coding-plan-api-key").has_value());
  const auto events = app.platform.events("bar");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].payload_json, stored->value().dump());
  EXPECT_EQ(events[1].payload_json, removed->value().dump());
}

}  // namespace
}  // namespace tavro::local_ai
