#include "windows/bar_language.hpp"

#include "windows/emit.hpp"

namespace tavro::windows {

void tell_bar_language(app::App& app, Language language) {
  // Handed over at once, not queued: before the bar is shown it must arrive first.
  (void)app.platform().deliver_to_label(
      kBar, kLanguageEvent,
      language == Language::kEnglish ? R"({"locale":"en"})" : R"({"locale":"de"})");
}

void tell_bar_chosen_language(app::App& app) {
  if (const auto chosen = process_language().override_language()) tell_bar_language(app, *chosen);
}

}  // namespace tavro::windows
