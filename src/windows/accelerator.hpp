// Accelerator texts of the settings ("CommandOrControl+Shift+D"): modifiers and one key joined
// by "+", names in any letter case. On Linux CommandOrControl / CmdOrCtrl mean Control, and
// Command / Cmd / Super / Meta the Super key.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavro::windows {

struct Accelerator {
  bool control = false;
  bool shift = false;
  bool alt = false;
  bool super = false;
  std::string key;  // GDK key name, e.g. "d", "F5", "space", "Up"
  bool operator==(const Accelerator&) const = default;

  // GTK's form, e.g. "<Control><Shift>d".
  std::string gtk_text() const;
};

// Nothing when a part is empty or unknown, a modifier repeats, there is not exactly one key, or
// neither Control, Alt nor Super is part of it (function keys F1 to F24 may stand alone).
std::optional<Accelerator> parse_accelerator(std::string_view text);

}  // namespace tavro::windows
