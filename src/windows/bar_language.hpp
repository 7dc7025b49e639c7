// The bar's page speaks the language the student chose from its first frame. The bar starts
// hidden and reads the stored workspace itself only once it is on screen, and the page's own
// memory of the choice need not survive a restart; so the program tells the bar's page the
// language each time `configure` sets it, and once more right before the bar comes on screen
// (its page may have begun to listen only after the first `configure`).
#pragma once

#include "lib/app.hpp"
#include "tavro/common/language.hpp"

namespace tavro::windows {

inline constexpr const char* kLanguageEvent = "tavro:language";

// Main thread: hands {"locale": "de" | "en"} to the bar's page now.
void tell_bar_language(app::App& app, Language language);

// Main thread, before the bar is shown: the language `configure` set; nothing before the first
// `configure` (the page then keeps its own guess).
void tell_bar_chosen_language(app::App& app);

}  // namespace tavro::windows
