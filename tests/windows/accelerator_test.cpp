/*
 * Checks parse_accelerator against a table of shortcut texts: each accepted text must give the
 * listed GTK string, and each row with nullptr must be refused.
 */
#include <gtest/gtest.h>

#include "windows/accelerator.hpp"

namespace tavro::windows {
namespace {

// Modifiers are matched in any case and written in a fixed order, Control before Shift and Shift
// before Super. CommandOrControl becomes Control and Command becomes Super. Exactly one key must
// come last.
TEST(Accelerator, ParsesModifiersAndOneKeyInAnyCase) {
  struct Case {
    const char* text;
    const char* gtk;  // nullptr: refused
  } cases[] = {
      {"CommandOrControl+Shift+D", "<Control><Shift>d"},
      {"cmdorctrl+shift+d", "<Control><Shift>d"},
      {"Ctrl+Alt+Space", "<Control><Alt>space"},
      {"Option+F5", "<Alt>F5"},
      {"Super+Shift+ArrowUp", "<Shift><Super>Up"},
      {"Command+K", "<Super>k"},
      {"F24", "F24"},
      {"Control+Shift+9", "<Control><Shift>9"},
      {"Control+Plus", "<Control>plus"},
      {"Control+,", "<Control>comma"},
      {"", nullptr},
      {"Control+Shift", nullptr},
      {"Control+D+E", nullptr},
      {"Control+Control+D", nullptr},
      {"D+Control", nullptr},
      {"Control++", nullptr},
      {"Control+F25", nullptr},
      {"Control+F0", nullptr},
      {"Hyper+D", nullptr},
      {"Control+Ä", nullptr},
      // A global shortcut needs Control, Alt or Super; function keys may stand alone.
      {"D", nullptr},
      {"Shift+D", nullptr},
      {"Shift+Space", nullptr},
      {"Shift+F5", "<Shift>F5"},
      {"Alt+D", "<Alt>d"},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_accelerator(c.text);
    // ASSERT stops the case, so gtk_text is never read from an empty result.
    ASSERT_EQ(parsed.has_value(), c.gtk != nullptr) << c.text;
    if (parsed) {
      EXPECT_EQ(parsed->gtk_text(), c.gtk) << c.text;
    }
  }
}

}  // namespace
}  // namespace tavro::windows
