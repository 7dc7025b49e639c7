/*
 * Keeps each window's last read between refreshes. refresh rereads the stacking order and the
 * desktop only when they are flagged stale. It rereads a window only when it is new, or when
 * window_changed or all_changed marked it stale. It returns the windows in stacking order.
 */
#include "platform/window_list_cache.hpp"

#include <algorithm>
#include <unordered_set>

namespace tavro::platform {

void WindowListCache::window_changed(std::uint32_t id) {
  const auto found = windows_.find(id);
  // A notice about an id that is not cached marks every cached entry stale.
  if (found == windows_.end()) return all_changed();
  found->second.stale = true;
}

void WindowListCache::all_changed() {
  for (auto& [id, entry] : windows_) entry.stale = true;
}

std::vector<RawWindow> WindowListCache::refresh(WindowReads& reads) {
  if (order_stale_) {
    bool managed = false;
    order_ = reads.stacking(managed);
    if (order_.size() > kMaxExaminedWindows) order_.resize(kMaxExaminedWindows);
    // Whether a window counts as minimised depends on the window manager being there.
    if (managed != managed_) all_changed();
    managed_ = managed;
    const std::unordered_set<std::uint32_t> listed(order_.begin(), order_.end());
    // Entries for windows no longer in the list are dropped, including those cut off by the cap
    // above.
    std::erase_if(windows_, [&](const auto& item) { return !listed.contains(item.first); });
    order_stale_ = false;
  }
  if (desktop_stale_) {
    desktop_ = reads.current_desktop();
    desktop_stale_ = false;
  }
  std::vector<RawWindow> raw;
  raw.reserve(order_.size());
  for (const std::uint32_t id : order_) {
    auto [at, added] = windows_.try_emplace(id);
    Entry& entry = at->second;
    // Each window is watched once, when it first enters the cache.
    if (added) reads.watch(id);
    if (added || entry.stale) {
      entry.raw = reads.window(id, managed_);
      entry.raw.id = id;
      entry.stale = false;
    }
    raw.push_back(entry.raw);
  }
  return raw;
}

}  // namespace tavro::platform
