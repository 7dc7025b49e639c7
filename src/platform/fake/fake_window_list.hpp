// The window list of tests: whatever the test put there, or no list at all.
#pragma once

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/window_list.hpp"

namespace tavro::platform {

class FakeWindowList final : public WindowList {
 public:
  void set(std::optional<std::vector<SystemWindow>> windows) {
    std::lock_guard lock(mutex_);
    windows_ = std::move(windows);
  }

  std::optional<std::vector<SystemWindow>> list_system_windows() override {
    std::lock_guard lock(mutex_);
    return windows_;
  }

 private:
  std::mutex mutex_;
  std::optional<std::vector<SystemWindow>> windows_ = std::vector<SystemWindow>{};
};

}  // namespace tavro::platform
