/*
 * Decides whether the process uses German or English. A set override wins; otherwise the first
 * usable value among LC_ALL, LC_MESSAGES and LANG decides, read at most once per LanguageChoice.
 * classify_language looks only at the text before the first '-', '_', '.' or '@', compared without
 * regard to ASCII case. process_language holds one choice for the whole process, backed by getenv.
 */
#include "tavro/common/language.hpp"

#include <cstdlib>

#include "tavro/common/utf8.hpp"

namespace tavro {
namespace {

// A trimmed value longer than this is not classified at all and yields no language.
constexpr std::size_t kLongestExamined = 64;

bool equals_ascii_lower(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<Language> classify_language(std::string_view text) noexcept {
  const std::string_view trimmed = trim_white_space(text);
  if (trimmed.size() > kLongestExamined) return std::nullopt;
  // Example: " de_DE.UTF-8 " trims to "de_DE.UTF-8" and its part is "de", which gives German; "C"
  // gives no language.
  const std::string_view part = trimmed.substr(0, trimmed.find_first_of("-_.@"));
  if (equals_ascii_lower(part, "de")) return Language::kGerman;
  if (equals_ascii_lower(part, "en")) return Language::kEnglish;
  return std::nullopt;
}

Language language_from_environment(const EnvironmentLookup& lookup) {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const std::optional<std::string> value = lookup(name);
    // A variable that is unset, not valid UTF-8 or only white space is skipped so the next one
    // decides. The first other value ends the search, and anything not classified as German,
    // including an unrecognised value, yields English.
    if (!value || !is_valid_utf8(*value) || trim_white_space(*value).empty()) continue;
    return classify_language(*value) == Language::kGerman ? Language::kGerman : Language::kEnglish;
  }
  return Language::kEnglish;
}

Language LanguageChoice::environment_language() {
  // call_once reads the environment at most once, even with concurrent callers; later changes to
  // the environment are not seen.
  std::call_once(environment_once_, [this] { environment_ = language_from_environment(lookup_); });
  return environment_;
}

bool LanguageChoice::is_english() {
  // Any stored byte other than the two language values counts as no override and falls back to the
  // environment.
  switch (override_.load()) {
    case static_cast<std::uint8_t>(Language::kGerman):
      return false;
    case static_cast<std::uint8_t>(Language::kEnglish):
      return true;
    default:
      return environment_language() == Language::kEnglish;
  }
}

void LanguageChoice::set_override(Language language) noexcept {
  override_.store(static_cast<std::uint8_t>(language));
}

std::optional<Language> LanguageChoice::override_language() const noexcept {
  const std::uint8_t value = override_.load();
  if (value == static_cast<std::uint8_t>(Language::kGerman)) return Language::kGerman;
  if (value == static_cast<std::uint8_t>(Language::kEnglish)) return Language::kEnglish;
  return std::nullopt;
}

LanguageChoice& process_language() {
  static LanguageChoice choice([](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  });
  return choice;
}

}  // namespace tavro
