// The keyboard hold for unit tests: counts what was asked of it; a test may refuse the take.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/keyboard_hold.hpp"

namespace tavro::platform {

class FakeKeyboardHold final : public KeyboardHold {
 public:
  bool take() override {
    std::lock_guard lock(mutex_);
    ++takes_;
    if (refuse_) return false;
    held_ = true;
    return true;
  }
  bool held() const override {
    std::lock_guard lock(mutex_);
    return held_;
  }
  void hand_over(const std::string& label) override {
    std::lock_guard lock(mutex_);
    if (!held_) return;
    held_ = false;
    handed_to_.push_back(label);
  }
  void let_go() override {
    std::lock_guard lock(mutex_);
    if (held_) ++let_go_;
    held_ = false;
  }

  void refuse(bool refuse = true) {
    std::lock_guard lock(mutex_);
    refuse_ = refuse;
  }
  int takes() const {
    std::lock_guard lock(mutex_);
    return takes_;
  }
  int let_go_count() const {
    std::lock_guard lock(mutex_);
    return let_go_;
  }
  // The windows the kept keys went to, in order.
  std::vector<std::string> handed_to() const {
    std::lock_guard lock(mutex_);
    return handed_to_;
  }

 private:
  mutable std::mutex mutex_;
  bool refuse_ = false;
  bool held_ = false;
  int takes_ = 0;
  int let_go_ = 0;
  std::vector<std::string> handed_to_;
};

}  // namespace tavro::platform
