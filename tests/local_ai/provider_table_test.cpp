/*
 * Tests the static provider table: its ids and their order, the invariants every row must keep,
 * each provider's endpoint paths, and exact-match lookup by id, including the row chosen when no
 * id is given.
 */
#include "local_ai/providers/provider_table.hpp"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace tavro::local_ai::providers {
namespace {

TEST(LocalAiProviderTable, HoldsTheTenProvidersInStatusOrder) {
  std::vector<std::string> ids;
  // The expected list fixes both the membership and the order of the rows.
  for (const AiProvider& row : provider_table()) ids.emplace_back(row.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"tavro", "gemini", "openai", "anthropic", "openrouter",
                                           "mistral", "groq", "zai", "ollama", "lmstudio"}));
}

TEST(LocalAiProviderTable, RowsKeepTheTableInvariants) {
  std::set<std::string_view> seen;
  for (const AiProvider& row : provider_table()) {
    SCOPED_TRACE(row.id);
    // insert returns false for an id already seen, so this fails on any duplicate.
    EXPECT_TRUE(seen.insert(row.id).second);
    EXPECT_EQ(row.api_kind == ApiKind::kLocal, row.local);
    // A row stores a keychain account exactly when its API kind is OpenAI-compatible or Anthropic.
    if (row.api_kind == ApiKind::kOpenAiCompatible || row.api_kind == ApiKind::kAnthropic) {
      EXPECT_TRUE(row.keychain_account.has_value());
    } else {
      EXPECT_FALSE(row.keychain_account.has_value());
    }
    // A row has either fixed models or a models URL, never both and never neither.
    EXPECT_EQ(row.fixed_models.empty(), row.models_url.has_value());
    // The Anthropic event stream only runs over the Anthropic API, and line streams belong only to
    // "ollama".
    if (row.stream_kind == StreamKind::kAnthropicEvents) {
      EXPECT_EQ(row.api_kind, ApiKind::kAnthropic);
    }
    if (row.stream_kind == StreamKind::kOllamaLines) {
      EXPECT_EQ(row.id, "ollama");
    }
    // Remote services only over HTTPS, local servers only on the loopback address.
    const std::string_view prefix = row.local ? "http://127.0.0.1:" : "https://";
    EXPECT_TRUE(row.chat_url.starts_with(prefix)) << row.chat_url;
    if (row.models_url) {
      EXPECT_TRUE(row.models_url->starts_with(prefix));
    }
    if (row.key_check_url) {
      EXPECT_TRUE(row.key_check_url->starts_with(prefix));
    }
  }
}

TEST(LocalAiProviderTable, EndpointsEndInTheProvidersPaths) {
  struct Case {
    std::string_view id, chat, models;
  };
  // An empty models path means the row must have no models_url. Local rows are compared by full
  // URL, port included.
  const Case cases[] = {
      {"tavro", "/v1/ai/chat/completions", ""},
      {"gemini", "/v1beta/openai/chat/completions", "/v1beta/openai/models"},
      {"openai", "/v1/chat/completions", "/v1/models"},
      {"anthropic", "/v1/messages", "/v1/models?limit=1000"},
      {"openrouter", "/api/v1/chat/completions", "/api/v1/models"},
      {"mistral", "/v1/chat/completions", "/v1/models"},
      {"groq", "/openai/v1/chat/completions", "/openai/v1/models"},
      {"zai", "/api/coding/paas/v4/chat/completions", ""},
      {"ollama", "http://127.0.0.1:11434/api/chat", "http://127.0.0.1:11434/api/tags"},
      {"lmstudio", "http://127.0.0.1:1234/v1/chat/completions", "http://127.0.0.1:1234/v1/models"},
  };
  for (const Case& c : cases) {
    const AiProvider& row = **find_ai_provider(c.id);
    EXPECT_TRUE(row.chat_url.ends_with(c.chat)) << row.chat_url;
    if (c.models.empty()) {
      EXPECT_FALSE(row.models_url.has_value()) << c.id;
    } else {
      ASSERT_TRUE(row.models_url.has_value()) << c.id;
      EXPECT_TRUE(row.models_url->ends_with(c.models)) << c.id;
    }
  }
  EXPECT_EQ(find_ai_provider("openrouter").value()->key_check_url.value_or(""),
            "https://openrouter.ai/api/v1/key");
}

TEST(LocalAiFindAiProvider, MatchesIdentifiersExactly) {
  // With no id, the lookup returns the "zai" row instead of an error.
  EXPECT_EQ(find_ai_provider(std::nullopt).value()->id, "zai");
  EXPECT_EQ(find_ai_provider("lmstudio").value()->label, "LM Studio");
  // Matching is exact: an empty id, a different case, surrounding spaces or an unknown name are
  // all refused with the same invalid-request error.
  for (std::string_view unknown : {"", "OpenAI", " openai", "openai ", "claude"}) {
    auto found = find_ai_provider(unknown);
    ASSERT_FALSE(found.ok()) << unknown;
    EXPECT_EQ(found.error(), native_error("AI_REQUEST_INVALID", "Die KI-Anfrage ist ungültig."));
  }
}

}  // namespace
}  // namespace tavro::local_ai::providers
