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
};

}  // namespace tavro::platform
