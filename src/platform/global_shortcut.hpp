// System-wide key combinations. Main thread only; handlers run on the main thread on key press.
// Managed state: app.state<platform::GlobalShortcuts>().
#pragma once

#include <functional>
#include <string>

#include "tavro/common/result.hpp"

namespace tavro::platform {

class GlobalShortcuts {
 public:
  virtual ~GlobalShortcuts() = default;
  // `accelerator` in GTK's form, e.g. "<Control><Shift>d". Fails when another program holds
  // the combination or the session does not allow grabbing keys.
  virtual Status grab(const std::string& accelerator, std::function<void()> on_press) = 0;
  virtual Status release(const std::string& accelerator) = 0;
  // Whether the keyboard can type the combination: its key is on the keymap, on the level the
  // modifiers reach (Control+plus cannot be pressed where plus needs Shift).
  virtual bool can_type(const std::string& accelerator) const = 0;
};

}  // namespace tavro::platform
