// German or English for the native side's own texts (window titles, menus, dialogs, default
// file names). One process-wide answer: the language saved by `configure` once it has run,
// before that the environment's.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tavro {

enum class Language : std::uint8_t { kGerman = 1, kEnglish = 2 };

// Trims white space; over 64 bytes: nothing. The language part ends at the first "-", "_",
// "." or "@"; exactly "de" or "en" in any letter case decides, anything else is nothing.
std::optional<Language> classify_language(std::string_view text) noexcept;

// Raw value of an environment variable, nothing when unset.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// The first of LC_ALL, LC_MESSAGES and LANG that is set, valid UTF-8 and not blank decides
// alone: German when it classifies as German, English otherwise. None such: English.
Language language_from_environment(const EnvironmentLookup& lookup);

// The override byte and the environment answer, which is computed on first need and then
// kept (the environment is read only once).
class LanguageChoice {
 public:
  explicit LanguageChoice(EnvironmentLookup lookup) : lookup_(std::move(lookup)) {}
  LanguageChoice(const LanguageChoice&) = delete;
  LanguageChoice& operator=(const LanguageChoice&) = delete;

  bool is_english();
  Language environment_language();
  // Stays until the next call; only `configure` sets it.
  void set_override(Language language) noexcept;
  // The language the last `configure` set; nothing before the first.
  std::optional<Language> override_language() const noexcept;

 private:
  EnvironmentLookup lookup_;
  std::atomic<std::uint8_t> override_{0};  // 0 none, else a Language
  std::once_flag environment_once_;
  Language environment_ = Language::kEnglish;
};

// The process-wide choice, reading the real environment.
LanguageChoice& process_language();

inline bool is_english() { return process_language().is_english(); }

}  // namespace tavro
