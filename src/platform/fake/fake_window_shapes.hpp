// Window outlines for unit tests: remembers the last drawn area given per window and whether
// the window is held.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/window_shape.hpp"

namespace tavro::platform {

// A test double that keeps only the latest state: each set_drawn_area replaces the earlier area
// for that label, and hold and release just set a per-label flag. One mutex guards both maps, so
// calls from different threads do not interleave.
class FakeWindowShapes final : public WindowShapes {
 public:
  void set_drawn_area(const std::string& label, std::vector<ShapeRect> area) override {
    std::lock_guard lock(mutex_);
    areas_[label] = std::move(area);
  }
  void hold(const std::string& label) override {
    std::lock_guard lock(mutex_);
    held_[label] = true;
  }
  void release(const std::string& label) override {
    std::lock_guard lock(mutex_);
    held_[label] = false;
  }
  // A label that was never held reads as not held, the same as one that was released.
  bool held(const std::string& label) const {
    std::lock_guard lock(mutex_);
    auto it = held_.find(label);
    return it != held_.end() && it->second;
  }
  // Nothing means no area was ever given for the label; an empty vector means an empty area was
  // given.
  std::optional<std::vector<ShapeRect>> drawn_area(const std::string& label) const {
    std::lock_guard lock(mutex_);
    auto it = areas_.find(label);
    if (it == areas_.end()) return std::nullopt;
    return it->second;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<ShapeRect>> areas_;
  std::map<std::string, bool> held_;
};

}  // namespace tavro::platform
