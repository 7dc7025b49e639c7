/*
 * Sorts each reported key stroke into a shortcut press, a stroke kept during a hold, or one passed
 * by. hold() starts keeping, see() classifies each stroke, and release() ends the hold and returns
 * the kept strokes oldest first.
 */
#include "platform/key_queue.hpp"

#include <algorithm>
#include <utility>

namespace tavro::platform {

bool KeyQueue::is_shortcut(const KeyStroke& stroke) const {
  if (!stroke.press) return false;
  // Lock bits are dropped on both sides, so Control with Caps Lock (4|2) matches a shortcut of
  // Control (4).
  const auto modifiers = static_cast<std::uint16_t>(stroke.state & kModifierBits & ~kLockModifiers);
  return std::any_of(shortcuts_.begin(), shortcuts_.end(), [&](const ShortcutKey& shortcut) {
    return shortcut.keycode == stroke.keycode &&
           (shortcut.modifiers & ~kLockModifiers) == modifiers;
  });
}

void KeyQueue::hold(std::chrono::steady_clock::time_point now) {
  // A second hold keeps the first start time.
  if (!since_) since_ = now;
}

bool KeyQueue::held_longer_than(std::chrono::steady_clock::duration bound,
                                std::chrono::steady_clock::time_point now) const {
  return since_.has_value() && now - *since_ > bound;
}

KeyQueue::Seen KeyQueue::see(const KeyStroke& stroke) {
  if (is_shortcut(stroke)) return Seen::kShortcut;
  if (!since_) return Seen::kPassed;
  if (stroke.press) {
    down_.insert(stroke.keycode);
  } else if (down_.erase(stroke.keycode) == 0) {
    return Seen::kPassed;
  }
  kept_.push_back(stroke);
  return Seen::kKept;
}

std::vector<KeyStroke> KeyQueue::release() {
  since_.reset();
  down_.clear();
  return std::exchange(kept_, {});
}

}  // namespace tavro::platform
