// Starting the program when the user logs in. Managed state: app.state<platform::LaunchAtLogin>().
#pragma once

#include "tavro/common/result.hpp"

namespace tavro::platform {

class LaunchAtLogin {
 public:
  virtual ~LaunchAtLogin() = default;
  virtual Status enable() = 0;
  virtual Status disable() = 0;
  virtual Result<bool> is_enabled() = 0;
};

}  // namespace tavro::platform
