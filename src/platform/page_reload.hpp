// Loads a window's page anew in a fresh page process: the page of a window that never came to
// listen (its start failed, it hangs, or its process ended and was not loaded again). The
// application reaches it as managed state: app.state<platform::PageReload>().
#pragma once

#include <string>

namespace tavro::platform {

class PageReload {
 public:
  virtual ~PageReload() = default;
  // False when there is no such window. Main thread.
  virtual bool reload(const std::string& label) = 0;
};

}  // namespace tavro::platform
