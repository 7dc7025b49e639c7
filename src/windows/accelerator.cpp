/*
 * Turns accelerator texts from the settings into an Accelerator and writes one back out in GTK's
 * form. parse_accelerator cuts the text at each "+", lowers each part and matches it first against
 * the modifier aliases, then hands it to key_name, which maps it to a GDK key name: a single
 * letter or digit stays lower case, "f1" to "f24" become "F1" to "F24", and anything else must be
 * in kNamedKeys. gtk_text then puts the modifier tags in a fixed order before that key name.
 */
#include "windows/accelerator.hpp"

#include <array>
#include <cctype>
#include <utility>

namespace tavro::windows {
namespace {

// The cast to unsigned char keeps std::tolower defined for bytes above 127, which a plain char
// would pass as negative values.
std::string lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Key names of the settings (lower case) and their GDK names.
constexpr std::array<std::pair<std::string_view, std::string_view>, 40> kNamedKeys{{
    {"space", "space"},
    {"enter", "Return"},
    {"return", "Return"},
    {"tab", "Tab"},
    {"escape", "Escape"},
    {"esc", "Escape"},
    {"backspace", "BackSpace"},
    {"delete", "Delete"},
    {"insert", "Insert"},
    {"home", "Home"},
    {"end", "End"},
    {"pageup", "Page_Up"},
    {"pagedown", "Page_Down"},
    {"up", "Up"},
    {"down", "Down"},
    {"left", "Left"},
    {"right", "Right"},
    {"arrowup", "Up"},
    {"arrowdown", "Down"},
    {"arrowleft", "Left"},
    {"arrowright", "Right"},
    {"plus", "plus"},
    {"minus", "minus"},
    {"comma", "comma"},
    {"period", "period"},
    {"slash", "slash"},
    {"backslash", "backslash"},
    {"semicolon", "semicolon"},
    {"quote", "apostrophe"},
    {"backquote", "grave"},
    {"bracketleft", "bracketleft"},
    {"bracketright", "bracketright"},
    {"equal", "equal"},
    {",", "comma"},
    {".", "period"},
    {"/", "slash"},
    {";", "semicolon"},
    {"-", "minus"},
    {"=", "equal"},
    {"`", "grave"},
}};

// Examples: "D" gives "d", "f12" gives "F12", "Esc" gives "Escape". A part of two or three
// characters that starts with 'f' ends in the function-key branch either way, but no kNamedKeys
// entry has that shape.
std::optional<std::string> key_name(std::string_view part) {
  const std::string name = lower(part);
  if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) return name;
  // F1 to F24.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f') {
    // At most two digits are read, so number stays below 100 and cannot overflow.
    int number = 0;
    for (std::size_t i = 1; i < name.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(name[i]))) return std::nullopt;
      number = number * 10 + (name[i] - '0');
    }
    // This rejects "f0", "f05" and "f25". For "f9", number is 9 and the result is "F9".
    if (name[1] == '0' || number < 1 || number > 24) return std::nullopt;
    return "F" + std::to_string(number);
  }
  for (const auto& [from, to] : kNamedKeys) {
    if (name == from) return std::string(to);
  }
  return std::nullopt;
}

}  // namespace

// The order is always Control, Shift, Alt, Super whatever the settings text said, so
// "Shift+Ctrl+D" and "Ctrl+Shift+D" both give "<Control><Shift>d".
std::string Accelerator::gtk_text() const {
  std::string text;
  if (control) text += "<Control>";
  if (shift) text += "<Shift>";
  if (alt) text += "<Alt>";
  if (super) text += "<Super>";
  return text + key;
}

std::optional<Accelerator> parse_accelerator(std::string_view text) {
  Accelerator accelerator;
  bool have_key = false;
  std::size_t start = 0;
  for (;;) {
    const auto end = text.find('+', start);
    // When no '+' is left, end is npos, and npos as the count takes the rest of the text.
    std::string_view part = text.substr(start, end == std::string_view::npos ? end : end - start);
    // A lone "+" key written as the last part ("Control++") leaves an empty part here.
    if (part.empty()) return std::nullopt;
    const std::string name = lower(part);
    bool* modifier = nullptr;
    // Matching is on the lowered part, so "CmdOrCtrl", "CMDORCTRL" and "cmdorctrl" are the same
    // modifier.
    if (name == "commandorcontrol" || name == "cmdorctrl" || name == "control" || name == "ctrl") {
      modifier = &accelerator.control;
    } else if (name == "shift") {
      modifier = &accelerator.shift;
    } else if (name == "alt" || name == "option") {
      modifier = &accelerator.alt;
    } else if (name == "super" || name == "command" || name == "cmd" || name == "meta") {
      modifier = &accelerator.super;
    }
    if (modifier != nullptr) {
      // Rejects "Ctrl+Ctrl+D" and also "D+Shift", because a modifier must come before the key.
      if (*modifier || have_key) return std::nullopt;  // repeated, or after the key
      *modifier = true;
    } else {
      auto key = key_name(part);
      // A second key, as in "Ctrl+A+B", is rejected.
      if (!key || have_key) return std::nullopt;
      accelerator.key = std::move(*key);
      have_key = true;
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (!have_key) return std::nullopt;
  // A system-wide shortcut without Control, Alt or Super would take a plain key (or its capital)
  // from every program; only function keys may stand alone.
  const bool function_key = accelerator.key.size() >= 2 && accelerator.key[0] == 'F';
  // Shift does not count here, so "Shift+D" is rejected while "F5" and "Alt+D" pass.
  if (!accelerator.control && !accelerator.alt && !accelerator.super && !function_key) {
    return std::nullopt;
  }
  return accelerator;
}

}  // namespace tavro::windows
