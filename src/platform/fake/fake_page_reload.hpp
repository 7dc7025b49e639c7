// Page reloads for unit tests: the labels asked for, in order.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/page_reload.hpp"

namespace tavro::platform {

class FakePageReload final : public PageReload {
 public:
  bool reload(const std::string& label) override {
    std::lock_guard lock(mutex_);
    reloads_.push_back(label);
    return true;
  }
  std::vector<std::string> reloads() const {
    std::lock_guard lock(mutex_);
    return reloads_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> reloads_;
};

}  // namespace tavro::platform
