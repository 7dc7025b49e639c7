// What the keyboard hold keeps while it holds, in the order the X server reported it, and which
// presses are a global shortcut rather than typing. No X here: the records carry the X key code,
// the modifier state and the server time as they came.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace tavro::platform {

struct KeyStroke {
  bool press = true;
  std::uint8_t keycode = 0;
  // The X modifier and group state of the event (Shift 1, Lock 2, Control 4, Mod1 8, ...).
  std::uint16_t state = 0;
  std::uint32_t time = 0;
  bool operator==(const KeyStroke&) const = default;
};

// A grabbed combination: the key code and exactly these modifiers, Caps Lock and Num Lock aside.
struct ShortcutKey {
  std::uint8_t keycode = 0;
  std::uint16_t modifiers = 0;
  bool operator==(const ShortcutKey&) const = default;
};

// Caps Lock and Num Lock: either may be on while a combination is pressed.
inline constexpr std::uint16_t kLockModifiers = 0x02 | 0x10;
// Shift, Lock, Control, Mod1 to Mod5: the bits of the state that are modifiers (the others are
// pointer buttons and the keyboard group).
inline constexpr std::uint16_t kModifierBits = 0xff;

class KeyQueue {
 public:
  enum class Seen {
    kShortcut,  // the press of a grabbed combination: not typing, not kept
    kKept,      // typed while held: kept for the window that gets the keyboard
    kPassed,    // not held, or a release whose press was not kept: nothing to keep
  };

  void set_shortcuts(std::vector<ShortcutKey> shortcuts) { shortcuts_ = std::move(shortcuts); }
  bool is_shortcut(const KeyStroke& stroke) const;

  // From now on what is typed is kept (the earlier kept keys stay).
  void hold(std::chrono::steady_clock::time_point now);
  bool holding() const { return since_.has_value(); }
  // Held for longer than `bound`: the one who holds the keyboard for a window may be stuck.
  bool held_longer_than(std::chrono::steady_clock::duration bound,
                        std::chrono::steady_clock::time_point now) const;

  Seen see(const KeyStroke& stroke);
  // Ends the hold and gives what was kept, oldest first.
  std::vector<KeyStroke> release();

 private:
  std::vector<ShortcutKey> shortcuts_;
  std::optional<std::chrono::steady_clock::time_point> since_;
  std::vector<KeyStroke> kept_;
  // Keys whose press was kept and not yet released: a release is kept only after its press, so
  // that the window does not hear the shortcut's own keys let go.
  std::set<std::uint8_t> down_;
};

}  // namespace tavro::platform
