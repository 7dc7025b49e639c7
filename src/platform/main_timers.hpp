// Work to run once on the main thread after a delay. The application reaches it as managed
// state: app.state<platform::MainTimers>().
#pragma once

#include <chrono>
#include <functional>

namespace tavro::platform {

class MainTimers {
 public:
  virtual ~MainTimers() = default;
  // Runs work once on the main thread after delay, while the main loop runs. Main thread.
  virtual void after(std::chrono::milliseconds delay, std::function<void()> work) = 0;
};

}  // namespace tavro::platform
