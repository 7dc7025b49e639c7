#include "tavro/common/language.hpp"

#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <vector>

namespace tavro {
namespace {

using Environment = std::map<std::string, std::string>;

EnvironmentLookup lookup_in(Environment environment) {
  return [environment = std::move(environment)](const char* name) -> std::optional<std::string> {
    auto it = environment.find(name);
    if (it == environment.end()) return std::nullopt;
    return it->second;
  };
}

TEST(Language, ClassifiesLocaleTexts) {
  struct Case {
    std::string text;
    std::optional<Language> language;
  };
  const Case cases[] = {
      {"de", Language::kGerman},
      {"DE", Language::kGerman},
      {"dE_at", Language::kGerman},
      {"de-CH", Language::kGerman},
      {"de.UTF-8", Language::kGerman},
      {"de@euro", Language::kGerman},
      {"  de  ", Language::kGerman},
      {"en", Language::kEnglish},
      {"en_US.UTF-8", Language::kEnglish},
      {"EN-gb", Language::kEnglish},
      {"deu_DEU", std::nullopt},  // three-letter language part
      {"d", std::nullopt},
      {"", std::nullopt},
      {"C", std::nullopt},
      {"POSIX", std::nullopt},
      {"fr_FR", std::nullopt},
      {"_de", std::nullopt},
      {"d e", std::nullopt},
      {"de" + std::string(62, 'x'), std::nullopt},                // 64 bytes: "dexx..." is not "de"
      {"de_" + std::string(61, 'x'), Language::kGerman},          // exactly 64 bytes
      {"de_" + std::string(62, 'x'), std::nullopt},               // 65 bytes
      {"  de_" + std::string(61, 'x') + " ", Language::kGerman},  // length counted after trimming
  };
  for (const auto& c : cases) EXPECT_EQ(classify_language(c.text), c.language) << c.text;
}

TEST(Language, EnvironmentRule) {
  struct Case {
    const char* name;
    Environment environment;
    Language language;
  };
  const Case cases[] = {
      {"LANG German, others unset", {{"LANG", "de_DE.UTF-8"}}, Language::kGerman},
      {"LC_ALL set decides alone", {{"LC_ALL", "C"}, {"LANG", "de_DE.UTF-8"}}, Language::kEnglish},
      {"letter case, earlier variable",
       {{"LC_MESSAGES", "DE"}, {"LANG", "en_US"}},
       Language::kGerman},
      {"three-letter language part", {{"LANG", "deu_DEU"}}, Language::kEnglish},
      {"at sign ends the part", {{"LANG", "de@euro"}}, Language::kGerman},
      {"blank variable is skipped", {{"LC_ALL", "   "}, {"LANG", "de"}}, Language::kGerman},
      {"empty variable is skipped", {{"LC_ALL", ""}, {"LC_MESSAGES", "de_AT"}}, Language::kGerman},
      {"invalid UTF-8 is skipped", {{"LC_ALL", "de\xFF"}, {"LANG", "de"}}, Language::kGerman},
      {"invalid UTF-8 alone", {{"LANG", "\xC3"}}, Language::kEnglish},
      {"unknown language decides too",
       {{"LC_MESSAGES", "fr_FR"}, {"LANG", "de"}},
       Language::kEnglish},
      {"nothing set", {}, Language::kEnglish},
      {"unrelated variables", {{"LANGUAGE", "de"}, {"LC_CTYPE", "de_DE"}}, Language::kEnglish},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(language_from_environment(lookup_in(c.environment)), c.language) << c.name;
  }
}

TEST(Language, OverrideDecidesOnceSetAndTheEnvironmentIsReadOnce) {
  int lookups = 0;
  LanguageChoice choice([&lookups](const char* name) -> std::optional<std::string> {
    ++lookups;
    if (std::string_view(name) == "LANG") return "de_DE.UTF-8";
    return std::nullopt;
  });
  EXPECT_FALSE(choice.is_english());
  EXPECT_FALSE(choice.is_english());
  EXPECT_EQ(lookups, 3);  // three variables, once
  EXPECT_EQ(choice.override_language(), std::nullopt);

  choice.set_override(Language::kEnglish);
  EXPECT_TRUE(choice.is_english());
  EXPECT_EQ(choice.override_language(), Language::kEnglish);
  choice.set_override(Language::kGerman);
  EXPECT_FALSE(choice.is_english());
  EXPECT_EQ(choice.environment_language(), Language::kGerman);
  EXPECT_EQ(lookups, 3);

  LanguageChoice english(lookup_in({}));
  EXPECT_TRUE(english.is_english());
  english.set_override(Language::kGerman);  // `configure` with locale "de"
  EXPECT_FALSE(english.is_english());
}

TEST(Language, ConcurrentFirstCallsComputeTheEnvironmentOnce) {
  std::atomic<int> lookups{0};
  LanguageChoice choice([&lookups](const char*) -> std::optional<std::string> {
    ++lookups;
    return "de";
  });
  std::vector<std::thread> threads;
  std::atomic<int> english{0};
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      if (choice.is_english()) ++english;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(lookups.load(), 1);  // LC_ALL set: decides alone
  EXPECT_EQ(english.load(), 0);
}

}  // namespace
}  // namespace tavro
