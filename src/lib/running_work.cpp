/*
 * Entries raise and lower a count per name in one map, and text() reads it, all under one mutex.
 */
#include "lib/running_work.hpp"

namespace tavro::app {

RunningWork::Entry::Entry(RunningWork& work, std::string_view name) : work_(work), name_(name) {
  std::lock_guard lock(work_.mutex_);
  work_.running_[name_] += 1;
}

RunningWork::Entry::~Entry() {
  std::lock_guard lock(work_.mutex_);
  auto it = work_.running_.find(name_);
  // Erasing at zero keeps text() to names still running.
  if (it != work_.running_.end() && --it->second <= 0) work_.running_.erase(it);
}

std::string RunningWork::text() const {
  std::lock_guard lock(mutex_);
  std::string text;
  for (const auto& [name, count] : running_) {
    if (!text.empty()) text += ',';
    text += name;
    // A count of 2 for "pick_files" gives "pick_files×2".
    if (count > 1) text += "×" + std::to_string(count);
  }
  return text;
}

}  // namespace tavro::app
